#pragma once
// Launchers for single scripts: the desktop's home-screen icon. Each is a desktop entry
// in $XDG_DATA_HOME/applications that runs one script through the app's URL scheme
// ("velmora:///runFromHomeScreen?scriptName=NAME"), shown with the script's own icon.
//
// An entry records the script's document identifier, so it follows the script: a
// rename or a new icon rewrites it, and it goes when the script is gone. The entries
// themselves are the only record of which scripts have launchers.

#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ScriptLaunchers {
public:
    struct Locations {
        std::filesystem::path applicationsFolder;  // $XDG_DATA_HOME/applications
        std::filesystem::path iconFolder;          // <app group>/Library/LauncherIcons
        std::string executable;                    // the app, as this process finds it
    };
    static Locations liveLocations();
    explicit ScriptLaunchers(Locations locations = liveLocations());

    // Writes the script's launcher (again, when it has one) with its current name and
    // icon; the entry's path, or why it could not be written.
    platform::Result<std::filesystem::path> add(const FileRepresentation& script) const;
    // Brings every launcher in line with the listed scripts: one whose script was renamed
    // or got another icon is rewritten, one whose script is no longer listed is removed
    // with its icon. Launchers that are already right are not touched.
    void update(const std::vector<FileRepresentationPtr>& scripts) const;
    // The launcher of the script with that identifier, when it has one.
    std::optional<std::filesystem::path> launcher(std::int64_t documentIdentifier) const;

    // The link a launcher opens.
    static std::string runURL(const std::string& scriptName);
    // One argument of an Exec line, as the desktop entry format reads it back: quoted
    // when it holds anything but plain characters, with `"`, `` ` ``, `$` and `\` escaped
    // inside the quotes and every `%` doubled, so no name can split, expand or add a
    // field code to the command.
    static std::string execArgument(const std::string& argument);

private:
    std::filesystem::path entryFile(std::int64_t documentIdentifier) const;
    std::filesystem::path iconFile(std::int64_t documentIdentifier) const;

    Locations locations_;
};

}  // namespace velmora

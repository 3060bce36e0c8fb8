/*
 * Turns a script into a pair of files, a PNG icon and a desktop entry, both named by the script's
 * document identifier. add() writes the pair; update() later goes through the applications folder,
 * reads the identifier back out of the entries it recognises, and rewrites or removes the pair to
 * match the scripts it is given. Both get the entry from entryText(), so a launcher counts as
 * current when its content equals what add() would write now and its icon exists. The object
 * itself holds nothing but the locations.
 */
#include "desktop/services/ScriptLaunchers.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/core/URLEncoding.h"
#include "VelmoraKit/icons/IconRenderer.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/SiblingProgram.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

constexpr const char* kGroup = "Desktop Entry";
// update() reads this key back to learn which script an entry belongs to. Under another key name,
// existing launchers would look foreign and be passed over.
constexpr const char* kIdentifierKey = "X-Velmora-DocumentIdentifier";
constexpr const char* kIconKey = "X-Velmora-Icon";
constexpr const char* kEntrySuffix = ".desktop";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Names new entries and picks out existing ones in update(), so launchers written under a
// different prefix are no longer found.
std::string entryPrefix() { return platform::BundleInfo::bundleIdentifier() + ".script-"; }

// The size is passed explicitly because PNG data holds zero bytes and cannot end at the first one.
// A failure throws, which add() turns into its failed result.
void replaceFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    GErrorHolder error;
    // Replaced in one rename: a menu reading the folder never sees half an entry.
    if (!g_file_set_contents(path.c_str(), static_cast<const char*>(data), static_cast<gssize>(size), error.out()))
        throw std::runtime_error(std::string("Cannot write ") + path.string() + ": " + error.message());
}

// What the icon shows, as the script's header names it: a change rewrites the launcher.
std::string iconSignature(const FileVariables& variables) {
    // The icon's path stays the same when its picture changes, so this text, stored under
    // kIconKey, is what makes a new colour or glyph show up as a difference in update().
    return variables.iconColorName() + " " + variables.iconGlyphName();
}

// A script without a readable header gets the icon an unknown name gives, the same on
// every look (a new FileVariables would draw a colour at random).
std::shared_ptr<FileVariables> variablesOf(const FileRepresentation& script) {
    auto variables = script.fileVariables();
    return variables ? variables : std::make_shared<FileVariables>("", "", false, std::vector<ActionExtensionInput>{});
}

}  // namespace

ScriptLaunchers::Locations ScriptLaunchers::liveLocations() {
    return {std::filesystem::path(g_get_user_data_dir()) / "applications",
            FileManagerLocations::appGroupContainerURL() / "Library" / "LauncherIcons", platform::siblingProgram("velmora")};
}

ScriptLaunchers::ScriptLaunchers(Locations locations) : locations_(std::move(locations)) {}

std::string ScriptLaunchers::runURL(const std::string& scriptName) {
    return "velmora:///runFromHomeScreen?scriptName=" + url::percentEncode(scriptName, url::componentAllowed);
}

std::string ScriptLaunchers::execArgument(const std::string& argument) {
    // The characters the format reserves: an argument holding one must be quoted.
    const bool plain = !argument.empty() && argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos;
    // An empty argument is quoted too, since bare it would vanish from the command. A run link is
    // quoted because of its question mark: x?n=a%20b comes out as "x?n=a%%20b", quotes included.
    std::string result = plain ? "" : "\"";
    for (char c : argument) {
        // Doubling does not depend on quoting: /opt/50%off has no reserved character, stays
        // unquoted and still becomes /opt/50%%off.
        if (c == '%') {
            result += "%%";
            continue;
        }
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) result += '\\';
        result += c;
    }
    if (!plain) result += '"';
    return result;
}

// Built from the identifier and not the script's name, so a renamed script keeps its file and
// add() overwrites it instead of leaving a second launcher. Identifier 42 gives the bundle
// identifier followed by .script-42.desktop.
std::filesystem::path ScriptLaunchers::entryFile(std::int64_t documentIdentifier) const {
    return locations_.applicationsFolder / (entryPrefix() + std::to_string(documentIdentifier) + kEntrySuffix);
}

std::filesystem::path ScriptLaunchers::iconFile(std::int64_t documentIdentifier) const {
    return locations_.iconFolder / (std::to_string(documentIdentifier) + ".png");
}

std::optional<std::filesystem::path> ScriptLaunchers::launcher(std::int64_t documentIdentifier) const {
    auto file = entryFile(documentIdentifier);
    std::error_code error;
    // Only the file's presence counts, not its content; a folder that cannot be looked into gives
    // the same answer as a missing launcher.
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    return file;
}

namespace {

// The entry's text for the script, the same for the same name, icon and executable.
std::string entryText(const FileRepresentation& script, const FileVariables& variables, const std::string& executable,
                      const std::filesystem::path& icon) {
    // The keys come out in the order they are set and update() compares the whole text, so adding,
    // dropping or reordering one here makes it rewrite the launchers already on disk.
    KeyFile file(g_key_file_new());
    const std::string name = script.fileName();
    g_key_file_set_string(file.get(), kGroup, "Type", "Application");
    // An entry holds UTF-8 only; the run link keeps the name's own bytes, percent-encoded.
    // A direction override in the name would let the entry read as another name.
    g_key_file_set_string(file.get(), kGroup, "Name", shownNameWithVisibleControls(name).c_str());
    const std::string exec =
        ScriptLaunchers::execArgument(executable) + " " + ScriptLaunchers::execArgument(ScriptLaunchers::runURL(name));
    // The key file escapes on top of execArgument(): one backslash in the executable's path is
    // doubled there and doubled again here, so the file holds four.
    g_key_file_set_string(file.get(), kGroup, "Exec", exec.c_str());
    g_key_file_set_string(file.get(), kGroup, "Icon", icon.c_str());
    g_key_file_set_string(file.get(), kGroup, "Terminal", "false");
    g_key_file_set_string(file.get(), kGroup, "Categories", "Utility;");
    g_key_file_set_string(file.get(), kGroup, kIdentifierKey, std::to_string(script.documentIdentifier()).c_str());
    g_key_file_set_string(file.get(), kGroup, kIconKey, iconSignature(variables).c_str());
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    return std::string(data.get(), length);
}

}  // namespace

// The icon is drawn before anything is created, so a failed drawing leaves the disk as it was. It
// is also written before the entry, so a new entry does not point at an icon still to come.
// Exceptions from the steps inside end up in the returned result.
platform::Result<std::filesystem::path> ScriptLaunchers::add(const FileRepresentation& script) const {
    try {
        const auto variables = variablesOf(script);
        auto icon = IconRenderer().renderPNG(variables->iconColor().lightComponents,
                                             std::string(variables->iconGlyph().unicode()), {196, 196}, 30, 0.65);
        if (!icon) throw std::runtime_error("The script's icon could not be drawn.");
        std::filesystem::create_directories(locations_.iconFolder);
        std::filesystem::create_directories(locations_.applicationsFolder);
        const auto iconPath = iconFile(script.documentIdentifier());
        replaceFile(iconPath, icon->data(), icon->size());
        const auto text = entryText(script, *variables, locations_.executable, iconPath);
        const auto entry = entryFile(script.documentIdentifier());
        replaceFile(entry, text.data(), text.size());
        return platform::Result<std::filesystem::path>::success(entry);
    } catch (...) {
        return platform::Result<std::filesystem::path>::failure(std::current_exception());
    }
}

// The list has to be complete: a launcher whose script is not in it is deleted, and an empty list
// deletes all that are recognised.
void ScriptLaunchers::update(const std::vector<FileRepresentationPtr>& scripts) const {
    std::error_code error;
    std::filesystem::directory_iterator entries(locations_.applicationsFolder, error);
    if (error) return;
    const std::string prefix = entryPrefix();
    // Paths are gathered first because the second loop removes and replaces files in this same
    // folder, and a directory walk need not cope with changes made under it.
    std::vector<std::filesystem::path> launchers;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // The 8 is the length of ".desktop"; requiring more than prefix and suffix together leaves
        // at least one character for the identifier.
        if (name.size() > prefix.size() + 8 && name.compare(0, prefix.size(), prefix) == 0 && name.ends_with(kEntrySuffix))
            launchers.push_back(entry.path());
    }
    for (const auto& path : launchers) {
        KeyFile file(g_key_file_new());
        if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) continue;
        GCharPtr identifierText(g_key_file_get_string(file.get(), kGroup, kIdentifierKey, nullptr));
        std::int64_t identifier = 0;
        // The identifier must be a decimal number from 1 up, and the file must bear the name that
        // number gives. A copy of launcher 42 saved under another name is therefore left alone.
        if (!identifierText || !g_ascii_string_to_signed(identifierText.get(), 10, 1, G_MAXINT64, &identifier, nullptr) ||
            path != entryFile(identifier))
            continue;  // not one this app wrote
        auto found = std::find_if(scripts.begin(), scripts.end(),
                                  [&](const FileRepresentationPtr& script) { return script && script->documentIdentifier() == identifier; });
        if (found == scripts.end()) {
            // The icon first: the entry is the only record of it, so an icon left behind
            // would never be found again.
            std::filesystem::remove(iconFile(identifier), error);
            std::filesystem::remove(path, error);
            continue;
        }
        const auto variables = variablesOf(**found);
        gsize length = 0;
        GCharPtr current(g_key_file_to_data(file.get(), &length, nullptr));
        // The loaded entry is written out again before comparing, so both sides have the key
        // file's own formatting. A moved executable changes the Exec line and counts as a
        // difference, and a deleted icon forces a rewrite even when the text agrees.
        const bool upToDate = std::filesystem::exists(iconFile(identifier), error) &&
                              std::string(current.get(), length) ==
                                  entryText(**found, *variables, locations_.executable, iconFile(identifier));
        if (upToDate) continue;
        // A failure here does not end the loop, so one launcher that cannot be written does not
        // hold up those after it.
        auto written = add(**found);
        if (auto failure = written.errorAs<std::runtime_error>())
            g_printerr("velmora: cannot update the launcher %s: %s\n", path.c_str(), failure->what());
    }
}

}  // namespace velmora

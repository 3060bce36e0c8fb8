#pragma once
// Finds a script for a run outside the app the way the app knows its scripts: one listing
// of the preferred scripts folder (the cloud folder when linked, else the app group's)
// gives the script's record — a file without a header gains the default one, as the
// app's list would give it — and the script is read through its document.
//
// A run needs one lookup, not a live list, so no folder monitor is started: the listing
// runs once on this locator's own serial queue and its first result decides.

#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/storage/FileRepresentation.h"

#include <filesystem>
#include <memory>

namespace velmora {

namespace platform {
class OperationQueue;
}
class ScriptDocument;

class ScriptsFolderLocator : public IntentScriptLocator, public std::enable_shared_from_this<ScriptsFolderLocator> {
public:
    // `folder` none: the preferred scripts folder at the time of each lookup.
    static std::shared_ptr<ScriptsFolderLocator> create(std::optional<std::filesystem::path> folder = std::nullopt);

    void locate(const std::string& fileName, Completion completion) override;
    Outcome find(const std::string& fileName, FoundScript& found) override;
    std::filesystem::path moduleDirectory() override;

private:
    explicit ScriptsFolderLocator(std::optional<std::filesystem::path> folder);
    std::filesystem::path folder() const;
    void open(FileRepresentationPtr record, Completion completion);

    std::optional<std::filesystem::path> folder_;
    std::shared_ptr<platform::OperationQueue> queue_;
    // The document being read; kept here so its completion needs no owner of its own.
    std::shared_ptr<ScriptDocument> document_;
};

}  // namespace velmora

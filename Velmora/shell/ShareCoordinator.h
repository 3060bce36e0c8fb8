#pragma once
// `velmora --share …` in the app: the shared items become run inputs (extractor) and the
// user picks the script. The picker offers the scripts that take at least one kind of
// the shared items; the inputs of the kinds the picked script takes are stored for the
// run where the share sheet stores them (input coder), and the router's action-extension
// route decodes them and runs the script with them, as a share from the share sheet does.
// A share that starts the app waits for the first listing of the scripts folder: the
// picker lists what the folder holds, never the empty list of an app still reading it.
// When no script takes any kind of the shared items, the picker says so.

#include "VelmoraKit/runcontexts/ScriptInputItemCoder.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class ShareCoordinator : public ScriptInputItemCoderDelegate,
                         public FileRepresentationWatcherObserver,
                         public std::enable_shared_from_this<ShareCoordinator> {
public:
    struct Host {
        std::function<Gtk::Window*()> window;  // where the picker shows; null: nowhere
        std::shared_ptr<FileRepresentationWatcher> scripts;
        std::function<void(const std::string& url)> route;
    };
    explicit ShareCoordinator(Host host) : host_(std::move(host)) {}

    // Starts one share; false (with `error`) when the arguments cannot be shared.
    bool share(const std::vector<std::string>& arguments, const std::string& cwd, std::string& error);

    void scriptInputItemCoderDidEncode(ScriptInputItemCoder&) override;
    void scriptInputItemCoderFailedEncoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& error) override;
    // The folder's first list arrived: a picker waiting for it shows.
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;

private:
    void presentPicker();
    // Stores the inputs of `kinds`, then follows `route` to the script.
    void run(const std::vector<ActionExtensionInput>& kinds, const std::string& route);
    void fail(const std::string& message);

    Host host_;
    std::shared_ptr<ScriptInputItemCoder> coder_;
    std::vector<ScriptInputItem> inputs_;  // of the share in progress
    std::string pendingRoute_;
    bool waitsForScripts_ = false;
};

}  // namespace velmora

#pragma once
// The one entry point for requests from outside: URLs (as raw text), user activities,
// quick actions. Each becomes one call on `RootActions` (the root view controller),
// following the dispatch table below; requests that act on scripts first close what
// the script list presents, the script screen included, and end a run that holds the
// list (a screen with unsaved text it could not save refuses, and nothing happens).
//
//   URL action                   closes presented?  then
//   importVelmoraFile / JS file  yes                decode and show the viewer
//   runScriptFromActionExtension yes                run by document identifier (share inputs)
//   runScriptWithFileName        yes                run by name
//   openScriptWithFileName       yes                open by name
//   xCallbackURL                 no                 x-callback-url manager
//   openDocumentation            no                 documentation
//   openGalleryScript            no                 gallery tab, its script
//   openURL                      no                 the desktop opens it
//   none                         no                 nothing
//   openTipJar / addScript       yes                tip jar / new script
//   an error                     yes                the failure alert on the list

#include "Velmora/scriptlist/model/ExternalAction.h"
#include "desktop/services/ApplicationShortcutItemManager.h"
#include "Velmora/shell/model/ContinueUserActivityAction.h"
#include "Velmora/shell/model/OpenURLAction.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velmora {

class RootActions {
public:
    virtual ~RootActions() = default;
    // Closes what the script list presents, then runs `then` (never, when a screen
    // refuses to close).
    virtual void dismissPresentedOnScriptList(std::function<void()> then) = 0;
    virtual void presentAlert(const std::string& title, const std::string& message, const std::string& okTitle) = 0;
    virtual void importFile(const std::filesystem::path& file, bool javaScript) = 0;
    // Stores the request in the script list and processes it.
    virtual void performExternalAction(const ExternalAction& action) = 0;
    virtual void runInlineCode(const ContinueUserActivityAction::SiriShortcutArguments& arguments) = 0;
    virtual void handleXCallbackURL(const std::string& url) = 0;
    virtual void openDocumentation(const std::string& url) = 0;
    virtual void openGalleryScript(const std::string& shareURL) = 0;
    virtual void openExternalURL(const std::string& url) = 0;
    virtual void presentTipJar() = 0;
    virtual void addScript() = 0;
};

class RootRouter {
public:
    explicit RootRouter(RootActions& actions, OpenURLActionDeterminator determinator = {})
        : actions_(actions), determinator_(std::move(determinator)) {}

    // `openedNotification`: the delivered notification whose click opened the URL; a run
    // link hands it to the run.
    void handleURL(const std::string& url, const std::optional<platform::DeliveredNotification>& openedNotification = {});
    void handleUserActivity(const UserActivity& activity);
    void handleShortcutItem(const std::optional<ShortcutItem>& item);

private:
    RootActions& actions_;
    OpenURLActionDeterminator determinator_;
};

// Requests waiting for the script list to show their script. A newer request replaces
// the waiting one; each update of the list tries it again; it is dropped when the
// list's view goes away.
class ExternalActionQueue {
public:
    struct Script {
        std::int64_t documentIdentifier;
        std::string fileName;
    };
    void set(ExternalAction action) { pending_ = std::move(action); }
    void drop() { pending_.reset(); }
    const std::optional<ExternalAction>& pending() const { return pending_; }
    // When the pending request's script is among `scripts`, hands back the request and
    // the script's index and forgets the request; otherwise keeps it.
    std::optional<std::pair<ExternalAction, std::size_t>> take(const std::vector<Script>& scripts);

private:
    std::optional<ExternalAction> pending_;
};

}  // namespace velmora

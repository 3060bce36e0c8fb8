/*
 * Turns a URL, a user activity or a quick action into calls on `actions_`. URLs are classified by
 * `determinator_` first, and an activity that carries a web page goes back through `handleURL`.
 * Work on a script is packed into an `ExternalAction` and handed over in a closure, which
 * `dismissPresentedOnScriptList` runs when it sees fit. `ExternalActionQueue` holds one such
 * request, and `take` pairs it with its script once a list containing that script is offered.
 */
#include "Velmora/shell/model/RootRouter.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

// The notification travels on with a run by file name and is ignored for the other kinds of link.
void RootRouter::handleURL(const std::string& url, const std::optional<platform::DeliveredNotification>& openedNotification) {
    OpenURLAction action;
    try {
        action = determinator_.determineAction(url);
    } catch (const OpenURLActionDeterminatorError& error) {
        // Copied out of the exception because the closure may run after this catch block has
        // ended, when `error` no longer exists.
        std::string message = error.errorDescription();
        actions_.dismissPresentedOnScriptList([this, message] {
            actions_.presentAlert(localized(Localizable::appFailedOpeningURLTitle()), message,
                                  localized(Localizable::appOKButtonTitle()));
        });
        return;
    }
    using Kind = OpenURLAction::Kind;
    switch (action.kind) {
    case Kind::importVelmoraFile:
    case Kind::importJavaScriptFile: {
        // `action` is a local of this method, so the closures here and below capture copies; a
        // reference would dangle if the screens close only after the method has returned.
        bool javaScript = action.kind == Kind::importJavaScriptFile;
        auto file = action.fileURL;
        actions_.dismissPresentedOnScriptList([this, file, javaScript] { actions_.importFile(file, javaScript); });
        break;
    }
    case Kind::runScriptFromActionExtension: {
        ExternalAction request{ExternalAction::Kind::runScriptFromActionExtension, action.documentIdentifier};
        actions_.dismissPresentedOnScriptList([this, request] { actions_.performExternalAction(request); });
        break;
    }
    case Kind::runScriptWithFileName: {
        ExternalAction request{ExternalAction::Kind::runScriptWithFileName};
        request.fileName = action.fileName;
        request.queryParameters = action.queryParameters;
        request.runsFromHomeScreen = action.runsFromHomeScreen;
        request.openEditor = action.openEditor;
        request.openedNotification = openedNotification;
        actions_.dismissPresentedOnScriptList([this, request] { actions_.performExternalAction(request); });
        break;
    }
    case Kind::openScriptWithFileName: {
        ExternalAction request{ExternalAction::Kind::openScriptWithFileName};
        request.fileName = action.fileName;
        request.openSettings = action.openSettings;
        actions_.dismissPresentedOnScriptList([this, request] { actions_.performExternalAction(request); });
        break;
    }
    case Kind::xCallbackURL: actions_.handleXCallbackURL(action.url); break;
    case Kind::openDocumentation: actions_.openDocumentation(action.url); break;
    case Kind::openGalleryScript: actions_.openGalleryScript(action.url); break;
    case Kind::openURL: actions_.openExternalURL(action.url); break;
    case Kind::none: break;
    case Kind::openTipJar: actions_.dismissPresentedOnScriptList([this] { actions_.presentTipJar(); }); break;
    case Kind::addScript: actions_.dismissPresentedOnScriptList([this] { actions_.addScript(); }); break;
    }
}

// A web page's URL takes precedence, and the conversion below is then not tried. An activity that
// converts to nothing is dropped before anything is closed.
void RootRouter::handleUserActivity(const UserActivity& activity) {
    // A universal link goes through the URL route.
    if (activity.webpageURL) {
        handleURL(*activity.webpageURL);
        return;
    }
    auto action = ContinueUserActivityAction::from(activity);
    if (!action) return;
    using Kind = ContinueUserActivityAction::Kind;
    switch (action->kind) {
    case Kind::openScriptWithDocumentIdentifier: {
        ExternalAction request{ExternalAction::Kind::openScriptWithDocumentIdentifier, action->documentIdentifier};
        actions_.dismissPresentedOnScriptList([this, request] { actions_.performExternalAction(request); });
        break;
    }
    case Kind::openScriptFromWidget: {
        ExternalAction request{ExternalAction::Kind::openScriptWithFileName};
        request.fileName = action->widget.fileName;
        request.widgetParameter = action->widget.widgetParameter;
        actions_.dismissPresentedOnScriptList([this, request] { actions_.performExternalAction(request); });
        break;
    }
    case Kind::runScriptFromWidget: {
        ExternalAction request{ExternalAction::Kind::runScriptWithFileName};
        request.fileName = action->widget.fileName;
        request.widgetParameter = action->widget.widgetParameter;
        actions_.dismissPresentedOnScriptList([this, request] { actions_.performExternalAction(request); });
        break;
    }
    case Kind::runScriptFromSiriShortcut: {
        // The kind has to vouch for `siri` being filled, since it is read here without a check.
        auto arguments = *action->siri;
        actions_.dismissPresentedOnScriptList([this, arguments] {
            // Inline code has no file to look up in the script list, so it bypasses the
            // `ExternalAction` request. For a source of another kind, `value` serves as the
            // script's file name.
            if (arguments.source.kind == IntentScriptSource::Kind::code) {
                actions_.runInlineCode(arguments);
            } else {
                ExternalAction request{ExternalAction::Kind::runScriptWithFileName};
                request.fileName = arguments.source.value;
                request.siriShortcutArguments = arguments.siriShortcutArguments;
                request.shortcutParameters = arguments.shortcutParameters;
                request.inputItems = arguments.inputItems;
                actions_.performExternalAction(request);
            }
        });
        break;
    }
    case Kind::openURL: actions_.openExternalURL(action->url); break;
    }
}

// The checks come before `dismissPresentedOnScriptList`, so an absent item, one of another type or
// one without an identifier leaves the open screens as they are.
void RootRouter::handleShortcutItem(const std::optional<ShortcutItem>& item) {
    if (!item || item->type != ApplicationShortcutItemManager::runScriptType()) return;
    auto identifier = ApplicationShortcutItemManager::documentIdentifier(*item);
    if (!identifier) return;
    ExternalAction request{ExternalAction::Kind::runScriptWithDocumentIdentifier, *identifier};
    actions_.dismissPresentedOnScriptList([this, request] { actions_.performExternalAction(request); });
}

// Scans in list order and stops at the first match: for a pending "B" and the names "A", "B", "B"
// the index is 1. The index counts positions in the `scripts` passed in, so it holds only for that
// list.
std::optional<std::pair<ExternalAction, std::size_t>> ExternalActionQueue::take(const std::vector<Script>& scripts) {
    if (!pending_) return std::nullopt;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const auto& script = scripts[i];
        // A kind not named here is compared by file name, so a new kind that carries a document
        // identifier has to be added to this test.
        bool byIdentifier = pending_->kind == ExternalAction::Kind::runScriptFromActionExtension ||
                            pending_->kind == ExternalAction::Kind::runScriptWithDocumentIdentifier ||
                            pending_->kind == ExternalAction::Kind::openScriptWithDocumentIdentifier;
        bool matches = false;
        if (byIdentifier) {
            matches = script.documentIdentifier == pending_->documentIdentifier;
        } else {
            // Names match when they are canonically equivalent text.
            GCharPtr a(g_utf8_normalize(script.fileName.c_str(), -1, G_NORMALIZE_DEFAULT));
            // Both names are decomposed first, so "é" stored as U+00E9 equals "e" followed by
            // U+0301, while letter case still counts. Normalizing yields null for invalid UTF-8,
            // and such a name matches nothing.
            GCharPtr b(g_utf8_normalize(pending_->fileName.c_str(), -1, G_NORMALIZE_DEFAULT));
            matches = a && b && g_strcmp0(a.get(), b.get()) == 0;
        }
        if (matches) {
            // Moving out leaves the optional engaged around a moved-from request, so without the
            // `reset` a later call could still try to match it.
            auto action = std::move(*pending_);
            pending_.reset();
            return std::make_pair(std::move(action), i);
        }
    }
    return std::nullopt;
}

}  // namespace velmora

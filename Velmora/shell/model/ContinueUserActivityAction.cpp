/*
 * Decides what a user activity asks for by trying its possible contents in a fixed order: a search
 * result identifier, then a run-script intent, then a widget tap. The first kind that matches
 * settles the answer, even if its data turn out to be unusable, and later kinds are not tried. An
 * empty result means that there is nothing to do.
 */
#include "Velmora/shell/model/ContinueUserActivityAction.h"

#include "VelmoraKit/intents/IntentSources.h"

namespace velmora {

using namespace intents;

namespace {

bool isRunScriptIntent(const Intent& intent) {
    return std::holds_alternative<RunScriptIntent>(intent) || std::holds_alternative<RunScriptWithArgumentsIntent>(intent) ||
           std::holds_alternative<ParameterizedRunScriptIntent>(intent) ||
           std::holds_alternative<RunScriptInlineIntent>(intent);
}

}  // namespace

std::optional<ContinueUserActivityAction> ContinueUserActivityAction::from(const UserActivity& activity) {
    using Action = ContinueUserActivityAction;
    // 1. A search result: decided by its identifier alone when the identifier is a text.
    if (activity.userInfo.is_object()) {
        // An identifier that is missing or not a text does not end the decision: the intent below
        // still gets its chance.
        auto it = activity.userInfo.find(kSearchableItemActivityIdentifier);
        if (it != activity.userInfo.end() && it->is_string()) {
            auto identifier = documentIdentifierOfSearchItem(it->get<std::string>());
            if (!identifier) return std::nullopt;
            Action action{.kind = Kind::openScriptWithDocumentIdentifier};
            action.documentIdentifier = *identifier;
            return action;
        }
    }
    if (!activity.intent) return std::nullopt;
    const Intent& intent = *activity.intent;
    // 2. A run-script intent that continues in the app.
    if (isRunScriptIntent(intent)) {
        intents::BaseRunScriptIntent base(intent);
        auto source = base.source();
        // An intent that names no script source has nothing to run.
        if (!source) return std::nullopt;
        try {
            // Braces evaluate their members from left to right, and an exception from any of them
            // drops the whole activity, so no half-filled arguments leave this function.
            SiriShortcutArguments arguments{*source, base.dictionaryArguments(), base.prepareInputParameters(true),
                                            base.prepareInputItems()};
            Action action{.kind = Kind::runScriptFromSiriShortcut};
            action.siri = std::move(arguments);
            return action;
        } catch (const std::exception&) {
            // An input file that cannot be read makes the activity unusable, not an error.
            return std::nullopt;
        }
    }
    // 3. A tap on a widget without a link of its own.
    if (const auto* widget = std::get_if<RunScriptWidgetConfigurationIntent>(&intent)) {
        // The file name is required before the tap action is looked at, so even a widget that
        // opens a URL needs a script with a file name.
        if (!widget->scriptFile || !widget->scriptFile->fileName) return std::nullopt;
        WidgetArguments arguments{*widget->scriptFile->fileName, widget->parameter};
        switch (widget->interactAction) {
        case 2: return Action{.kind = Kind::runScriptFromWidget, .widget = arguments};
        case 3: return Action{.kind = Kind::openScriptFromWidget, .widget = arguments};
        case 4:
            if (!widget->url) return std::nullopt;
            return Action{.kind = Kind::openURL, .url = *widget->url};
        // Any other tap action, among them values added later, asks for nothing.
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace velmora

/*
 * Builds the texts a script gets when a widget or Siri cannot serve a request. Both description
 * functions answer their special cases first and send the rest to one shared table, where the
 * numeric value of the error case picks the feature name. The contact note texts stand apart, as
 * whole sentences handed out by reference.
 */
#include "VelmoraKit/runcontexts/RunContextRefusals.h"

namespace velmora {
namespace {

const char* const configuredWebView =
    "Presenting a configured web view is not supported. Take a look at the static WebView.loadURL() or "
    "WebView.loadFile() instead.";

// Most refusals name the feature and the place; the place differs per context.
std::string notSupported(int index, const std::string& place) {
    // The order follows WidgetExecutorHooksErrorCase, so a case added or moved there needs the
    // same change here. The null places, 2, 6 and 15, are cases the callers answer themselves;
    // building a string from one would be undefined behaviour.
    static const char* const features[] = {
        "Previewing JSON", "Previewing calendar event", nullptr, "Composing mails", "Composing messages",
        "Picking images", nullptr, "Activity picker", "Document picker", "Date picker",
        "Presenting a view for creating calendar events", "Presenting a view for editing calendar events",
        "Presenting a view for picking calendars", "Dictation", "XCallbackURL", nullptr, "Speak API",
    };
    return std::string(features[index]) + " is not supported in " + place + ".";
}

}  // namespace

std::string description(WidgetExecutorHooksErrorCase c) {
    switch (c) {
    case WidgetExecutorHooksErrorCase::previewWidgetNotSupported: return "Use Script.setWidget() to show the widget.";
    case WidgetExecutorHooksErrorCase::alertBuilderNotSupported: return "Alerts are not supported in a widget.";
    case WidgetExecutorHooksErrorCase::webViewNotSupported: return configuredWebView;
    default: return notSupported(static_cast<int>(c), "a widget");
    }
}

std::string description(SiriExecutorHooksErrorCase c) {
    switch (c) {
    case SiriExecutorHooksErrorCase::alertBuilderNotSupported: return "Alerts are not supported in Siri.";
    case SiriExecutorHooksErrorCase::webViewNotSupported: return configuredWebView;
    default: {
        // Siri has no widget-preview case, so its cases from mail on sit one place earlier.
        int index = static_cast<int>(c);
        // Mail is 2 in the Siri enum and becomes 3, which gives "Composing mails is not supported
        // in Siri."; the calendar event preview, 1, stays 1.
        return notSupported(index >= 2 ? index + 1 : index, "Siri");
    }
    }
}

namespace ContactNotesRefusal {
const std::string& widget() {
    static const std::string text =
        "For security reasons, a contact's notes cannot be accessed in a widget. Run the script in the Velmora app "
        "to access the notes of a contact.";
    return text;
}
const std::string& siri() {
    static const std::string text =
        "For security reasons, a contact's notes cannot be accessed in Siri and the Shortcuts app. Run the script in "
        "the Velmora app to access the notes of a contact.";
    return text;
}
}  // namespace ContactNotesRefusal

}  // namespace velmora

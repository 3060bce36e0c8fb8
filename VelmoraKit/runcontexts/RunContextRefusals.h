#pragma once
// The requests the widget and Siri run contexts cannot serve, with the texts scripts get.

#include <stdexcept>
#include <string>

namespace velmora {

enum class WidgetExecutorHooksErrorCase {
    previewJSONNotSupported, previewCalendarEventNotSupported, previewWidgetNotSupported, mailComposeNotSupported,
    messageComposeNotSupported, imagePickerNotSupported, alertBuilderNotSupported, activitySheetNotSupported,
    documentPickerNotSupported, datePickerNotSupported, createCalendarEventNotSupported,
    editCalendarEventNotSupported, pickingCalendarsNotSupported, dictationNotSupported, xCallbackURLNotSupported,
    webViewNotSupported, speakNotSupported,
};

enum class SiriExecutorHooksErrorCase {
    previewJSONNotSupported, previewCalendarEventNotSupported, mailComposeNotSupported, messageComposeNotSupported,
    imagePickerNotSupported, alertBuilderNotSupported, activitySheetNotSupported, documentPickerNotSupported,
    datePickerNotSupported, createCalendarEventNotSupported, editCalendarEventNotSupported,
    pickingCalendarsNotSupported, dictationNotSupported, xCallbackURLNotSupported, webViewNotSupported,
};

std::string description(WidgetExecutorHooksErrorCase errorCase);
std::string description(SiriExecutorHooksErrorCase errorCase);

// Thrown to the bridge that asked; its text is the description above.
class WidgetExecutorHooksError : public std::runtime_error {
public:
    explicit WidgetExecutorHooksError(WidgetExecutorHooksErrorCase c) : std::runtime_error(description(c)), errorCase(c) {}
    WidgetExecutorHooksErrorCase errorCase;
};

class SiriExecutorHooksError : public std::runtime_error {
public:
    explicit SiriExecutorHooksError(SiriExecutorHooksErrorCase c) : std::runtime_error(description(c)), errorCase(c) {}
    SiriExecutorHooksErrorCase errorCase;
};

namespace ContactNotesRefusal {
const std::string& widget();
const std::string& siri();
}

}  // namespace velmora

/*
 * Gives each context its own error type, which pairs an enum case with the text made from it, so a
 * catcher can read the message or compare the case. The numeric values of both enums take part in
 * choosing that text, which ties their order to the table behind description.
 */
#pragma once
// The requests the widget and Siri run contexts cannot serve, with the texts scripts get.

#include "VelmoraKit/runtime/LocalizedError.h"

#include <string>

namespace velmora {

// The order matters: the value is used as the place in the feature table, so a case put in the
// middle shifts the texts after it.
enum class WidgetExecutorHooksErrorCase {
    previewJSONNotSupported, previewCalendarEventNotSupported, previewWidgetNotSupported, mailComposeNotSupported,
    messageComposeNotSupported, imagePickerNotSupported, alertBuilderNotSupported, activitySheetNotSupported,
    documentPickerNotSupported, datePickerNotSupported, createCalendarEventNotSupported,
    editCalendarEventNotSupported, pickingCalendarsNotSupported, dictationNotSupported, xCallbackURLNotSupported,
    webViewNotSupported, speakNotSupported,
};

// Keeps the widget enum's order without the widget preview, so from mail on each value is one
// lower, and it has no speak case.
enum class SiriExecutorHooksErrorCase {
    previewJSONNotSupported, previewCalendarEventNotSupported, mailComposeNotSupported, messageComposeNotSupported,
    imagePickerNotSupported, alertBuilderNotSupported, activitySheetNotSupported, documentPickerNotSupported,
    datePickerNotSupported, createCalendarEventNotSupported, editCalendarEventNotSupported,
    pickingCalendarsNotSupported, dictationNotSupported, xCallbackURLNotSupported, webViewNotSupported,
};

std::string description(WidgetExecutorHooksErrorCase errorCase);
std::string description(SiriExecutorHooksErrorCase errorCase);

// Thrown to the bridge that asked; its text is the description above.
class WidgetExecutorHooksError : public LocalizedError {
public:
    explicit WidgetExecutorHooksError(WidgetExecutorHooksErrorCase c) : LocalizedError(velmora::description(c)), errorCase(c) {}
    WidgetExecutorHooksErrorCase errorCase;
};

class SiriExecutorHooksError : public LocalizedError {
public:
    explicit SiriExecutorHooksError(SiriExecutorHooksErrorCase c) : LocalizedError(velmora::description(c)), errorCase(c) {}
    SiriExecutorHooksErrorCase errorCase;
};

namespace ContactNotesRefusal {
const std::string& widget();
const std::string& siri();
}

}  // namespace velmora

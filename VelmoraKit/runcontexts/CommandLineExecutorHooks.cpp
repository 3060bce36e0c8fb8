/*
 * Words the refusals of a command-line run and turns a script's output value into text for a
 * terminal. A refusal starts in the hooks' refuse, whose error type builds its message with
 * commandLineRefusal, which in turn takes the feature's wording from featureOf. For output,
 * describeNativeValue converts the value recursively through jsonOf and dumps the result. The
 * functions here share no state.
 */
#include "VelmoraKit/runcontexts/CommandLineExecutorHooks.h"

#include "VelmoraKit/runtime/BridgeObject.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace velmora {
namespace {
using json = nlohmann::json;

// What each request asks for, as the refusal names it.
const char* featureOf(RunContextRequest request) {
    switch (request) {
    case RunContextRequest::quickLook: return "Quick Look";
    case RunContextRequest::previewText: return "Previewing text";
    case RunContextRequest::previewImage: return "Previewing images";
    case RunContextRequest::previewJSON: return "Previewing JSON";
    case RunContextRequest::previewTable: return "Presenting a table";
    case RunContextRequest::previewCalendarEvent: return "Previewing calendar event";
    case RunContextRequest::previewWidget: return "Previewing widget";
    case RunContextRequest::mailCompose: return "Composing mails";
    case RunContextRequest::messageCompose: return "Composing messages";
    case RunContextRequest::imagePicker: return "Picking images";
    // Alerts have no name here because their sentence is plural. commandLineRefusal must handle
    // them before calling this function, since building a std::string from a null pointer is
    // undefined behaviour.
    case RunContextRequest::alert: return nullptr;
    case RunContextRequest::activitySheet: return "Activity picker";
    case RunContextRequest::documentPickerForOpening:
    case RunContextRequest::documentPickerForSaving: return "Document picker";
    case RunContextRequest::datePicker:
    case RunContextRequest::countDownTimerPicker: return "Date picker";
    case RunContextRequest::speech: return "Speak API";
    case RunContextRequest::createCalendarEvent: return "Presenting a view for creating calendar events";
    case RunContextRequest::editCalendarEvent: return "Presenting a view for editing calendar events";
    case RunContextRequest::pickCalendars: return "Presenting a view for picking calendars";
    case RunContextRequest::dictation: return "Dictation";
    case RunContextRequest::website:
    case RunContextRequest::htmlInWebView:
    case RunContextRequest::fileInWebView:
    case RunContextRequest::urlInWebView:
    case RunContextRequest::webView: return "Presenting a web view";
    case RunContextRequest::xCallbackURL: return "XCallbackURL";
    }
    // Reached by a value that no case above names, so the caller still gets a non-null string.
    return "The request";
}

json jsonOf(const NativeValue& native) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                // A whole double becomes an integer, so 3.0 prints as 3 while 2.5 stays a double.
                // The bound keeps the cast inside int64 and below 2^53, up to which a double holds
                // whole numbers exactly. Infinity fails the bound and NaN the equality; both stay
                // doubles, which dump writes as null.
                if (v == std::trunc(v) && std::fabs(v) < 9e15) return json(static_cast<std::int64_t>(v));
                return json(v);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
                return json(v);
            } else if constexpr (std::is_same_v<T, NativeArray>) {
                // Made as an array explicitly, so that an empty one prints as [] and not as null.
                json array = json::array();
                for (const auto& element : v) array.push_back(jsonOf(element));
                return array;
            } else if constexpr (std::is_same_v<T, NativeDictionary>) {
                json object = json::object();
                for (const auto& [key, element] : v) object[key] = jsonOf(element);
                return object;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<BridgeObject>>) {
                // Bridge objects become JSON strings, so a null pointer prints as "null" in
                // quotes, unlike the bare null of a NullValue.
                return json(v ? "[object " + std::string(v->bridgeClassName()) + "]" : std::string("null"));
            } else {
                return json(nullptr);  // a date: the run's output never holds one
            }
        },
        native.value);
}

}  // namespace

std::string commandLineRefusal(RunContextRequest request, const std::string& place) {
    if (request == RunContextRequest::alert) return "Alerts are not supported in " + place + ".";
    return std::string(featureOf(request)) + " is not supported in " + place + ".";
}

std::string describeNativeValue(const NativeValue& value) {
    // An indent of -1 keeps the text on one line. The replace handler puts U+FFFD in place of
    // invalid UTF-8, where the default handler would throw.
    return jsonOf(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace velmora

#include "VelmoraKit/core/Intents.h"

#include <fstream>
#include <iterator>

namespace velmora::intents {

std::vector<uint8_t> IntentFile::contents() const {
    if (data) return *data;
    if (!fileURL) return {};
    std::ifstream in(*fileURL, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<WidgetInteractAction> widgetInteractActionFromValue(int64_t value) {
    if (value < 0 || value > 4) return std::nullopt;
    return static_cast<WidgetInteractAction>(value);
}

std::string intentClassName(const Intent& intent) {
    static const char* names[] = {"RunScriptIntent", "RunScriptWithArgumentsIntent", "ParameterizedRunScriptIntent",
                                  "RunScriptInlineIntent", "CreateFileBookmarkIntent",
                                  "RunScriptWidgetConfigurationIntent", "RefreshAllWidgetsIntent"};
    return names[intent.index()];
}

std::optional<IntentResponseCode> plainResponseCode(int64_t value) {
    if (value < 0 || value > 6) return std::nullopt;
    return static_cast<IntentResponseCode>(value);
}

std::optional<IntentResponseCode> runScriptResponseCode(int64_t value) {
    if (value == 100 || value == 101) return static_cast<IntentResponseCode>(value);
    return plainResponseCode(value);
}

RunScriptIntentResponse RunScriptIntentResponse::successWithAnswer(std::string answer) {
    RunScriptIntentResponse response;
    response.code = static_cast<int64_t>(IntentResponseCode::successWithAnswer);
    response.answer = std::move(answer);
    return response;
}

RunScriptIntentResponse RunScriptIntentResponse::failureWithMessage(std::string errorMessage) {
    RunScriptIntentResponse response;
    response.code = static_cast<int64_t>(IntentResponseCode::failureWithMessage);
    response.errorMessage = std::move(errorMessage);
    return response;
}

}  // namespace velmora::intents

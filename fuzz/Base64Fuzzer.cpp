// Base64 from outside: the data of a FILE entry in an intent (decoded leniently, as
// Shortcuts sends it) and the strict decoder scripts reach through Data. Any bytes must
// survive encoding and strict decoding unchanged.

#include "VelmoraKit/bridges/DataBridge.h"
#include "VelmoraKit/intents/IntentJSON.h"
#include "VelmoraKit/intents/IntentSources.h"
#include "fuzz/FuzzSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateHome();
    std::string text(fuzz::asText(data, size));

    // The text as the data of a text parameter; bytes that are no UTF-8 cannot be in
    // intent JSON and arrive as replacement characters. Data that is not Base64 is
    // refused with the intent input's error.
    nlohmann::json file = {{"fileName", "input.txt"}, {"typeIdentifier", "public.plain-text"}, {"data", text}};
    nlohmann::json intentJSON = {{"intent", "ParameterizedRunScriptIntent"}, {"fileName", "script"}, {"parameter", {file}}};
    try {
        auto intent = intents::intentFromJSON(intentJSON.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        intents::BaseRunScriptIntent(intent).prepareInputParameters(false);
    } catch (const intents::IntentJSONError&) {
    }

    if (auto strict = DataBridge::fromBase64String(text)) {
        strict->toRawString();
        strict->toBase64String();
    }

    auto bytes = DataBridge::make(std::vector<uint8_t>(data, data + size));
    auto decoded = DataBridge::fromBase64String(bytes->toBase64String());
    if (!decoded || decoded->backingData() != bytes->backingData())
        fuzz::invariantBroken("bytes changed through Base64");
    return 0;
}

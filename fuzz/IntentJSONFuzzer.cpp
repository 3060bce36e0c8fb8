// One intent as the intents extension reads it from Shortcuts: the intent JSON, its
// FILE entries with their Base64 data, and what a run-script intent makes of them
// before its script runs (named arguments, JSON and text parameters, URL and file
// input items).

#include "VelmoraKit/intents/BoundedJSON.h"
#include "VelmoraKit/intents/IntentJSON.h"
#include "VelmoraKit/intents/IntentSources.h"
#include "fuzz/FuzzSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateHome();
    std::optional<intents::Intent> intent;
    try {
        intent = intents::intentFromJSON(std::string(fuzz::asText(data, size)));
    } catch (const intents::IntentJSONError&) {
        return 0;
    }
    bool runsScript = std::holds_alternative<intents::RunScriptIntent>(*intent) ||
                      std::holds_alternative<intents::RunScriptWithArgumentsIntent>(*intent) ||
                      std::holds_alternative<intents::ParameterizedRunScriptIntent>(*intent) ||
                      std::holds_alternative<intents::RunScriptInlineIntent>(*intent);
    if (!runsScript) return 0;
    intents::BaseRunScriptIntent runScript(*intent);
    runScript.source();
    runScript.openApp();
    runScript.dictionaryArguments();
    try {
        // Parameters that nest too deep or name files that cannot be read are refused
        // with a typed error the handler answers with; anything but a refusal is a fault.
        runScript.prepareInputParameters(false);
        runScript.prepareInputItems();
    } catch (const intents::JSONNestingError&) {
    } catch (const intents::IntentFileError&) {
    }
    return 0;
}

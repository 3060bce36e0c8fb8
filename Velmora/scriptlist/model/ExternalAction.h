#pragma once
// One request from outside to the scripts tab.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmora {

// One request to the script list. It names the script by document identifier or by
// file name; the list carries it out once it shows that script.
struct ExternalAction {
    enum class Kind { runScriptFromActionExtension, runScriptWithDocumentIdentifier, openScriptWithDocumentIdentifier,
                      openScriptWithFileName, runScriptWithFileName };
    Kind kind;
    std::int64_t documentIdentifier = 0;
    std::string fileName;
    bool openSettings = false;
    std::optional<std::string> widgetParameter;
    std::map<std::string, std::string> queryParameters;
    bool runsFromHomeScreen = false;
    bool openEditor = false;
    friend bool operator==(const ExternalAction&, const ExternalAction&) = default;
};

}  // namespace velmora

#pragma once
// The inputs of one run, shown to the script as the read-only object `args`. Every
// property is computed when the script reads it.

#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/runtime/ClassBuilder.h"
#include "platform/PlatformImage.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// One shared item of the run, in the order given.
struct ActionExtensionArgument {
    struct PlainText { std::string text; };
    struct Image { platform::PlatformImage image; };
    struct URL { std::string text; };
    struct FileURL { std::filesystem::path path; };
    std::variant<PlainText, Image, URL, FileURL> value;
};

class Arguments : public BridgeObject {
    VELMORA_BRIDGE_CLASS(Arguments)
public:
    std::vector<ActionExtensionArgument> inputItems;
    std::map<std::string, std::string> rawQueryParameters;
    std::map<std::string, std::string> rawSiriShortcutArguments;
    std::optional<std::vector<RunScriptIntentInputParameter>> rawShortcutParameters;
    std::optional<std::string> rawWidgetParameter;

    OwnedValue length() const;
    OwnedValue all() const;
    std::vector<std::string> plainTexts() const;
    std::vector<std::string> urls() const;
    std::vector<std::string> fileURLs() const;
    OwnedValue images() const;

    // Makes the script's object for a shared image; the image bridge installs it.
    using ImageWrapper = std::shared_ptr<BridgeObject> (*)(const platform::PlatformImage& image);
    static void setImageWrapper(ImageWrapper wrapper);
    std::map<std::string, std::string> queryParameters() const { return rawQueryParameters; }
    std::map<std::string, std::string> siriShortcutArguments() const { return rawSiriShortcutArguments; }
    OwnedValue shortcutParameter() const;
    std::optional<std::string> widgetParameter() const { return rawWidgetParameter; }
    OwnedValue notification() const;
    // Finds the script's object for the notification that opened the run of `ctx`
    // (null: none did); the notification bridge installs it.
    using NotificationWrapper = std::shared_ptr<BridgeObject> (*)(JSCContext* ctx);
    static void setNotificationWrapper(NotificationWrapper wrapper);

    static void declare(ClassBuilder<Arguments>& c);

    // Deprecation texts reported for `args.length` and `args.all`.
    static const char* const kLengthDeprecationMessage;
    static const char* const kAllDeprecationMessage;
};

}  // namespace velmora

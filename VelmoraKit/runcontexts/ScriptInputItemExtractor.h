#pragma once
// Turns shared content (extension items with their attachments) into the ordered input
// items of a run, one asynchronous load at a time.

#include "VelmoraKit/core/ScriptInputItem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// What one load of an attachment delivered.
struct LoadedItem {
    struct None {};
    struct Text { std::string text; };
    struct Image { platform::PlatformImage image; };
    struct Data { std::vector<uint8_t> bytes; };
    struct URLObject { std::string text; };  // a parsed URL object, by its absolute text
    std::variant<None, Text, Image, Data, URLObject> value = None{};
};

// One attachment: the content offered in one or more type identifiers. Loads complete
// once, on a thread of the provider's choice.
class ItemProvider {
public:
    enum class ObjectClass { text, image };
    using Completion = std::function<void(LoadedItem item, std::optional<std::string> error)>;

    virtual ~ItemProvider() = default;
    virtual std::vector<std::string> registeredTypeIdentifiers() const = 0;
    // Default: one of the registered identifiers conforms to `typeIdentifier`.
    virtual bool hasItemConformingTo(const std::string& typeIdentifier) const;
    virtual void loadObject(ObjectClass objectClass, Completion completion) = 0;
    virtual void loadItem(const std::string& typeIdentifier, Completion completion) = 0;
};

struct ExtensionItem {
    std::vector<std::shared_ptr<ItemProvider>> attachments;
};

struct ScriptInputItemExtractorError {
    enum class Kind { itemProviderError, unknown };
    Kind kind;
    std::string underlying;  // the provider's error, for itemProviderError
};

class ScriptInputItemExtractor;

class ScriptInputItemExtractorDelegate {
public:
    virtual ~ScriptInputItemExtractorDelegate() = default;
    virtual void scriptInputItemExtractorDidExtract(ScriptInputItemExtractor&, const std::vector<ScriptInputItem>&) {}
    virtual void scriptInputItemExtractorFailedExctracting(ScriptInputItemExtractor&, const ScriptInputItemExtractorError&) {}
};

class ScriptInputItemExtractor : public std::enable_shared_from_this<ScriptInputItemExtractor> {
public:
    static std::shared_ptr<ScriptInputItemExtractor> create();

    static std::set<std::string> availableTypeIdentifiers(const std::vector<ExtensionItem>& items);

    // False, with nothing reported, while an extraction runs.
    bool extract(const std::vector<ExtensionItem>& items, const std::set<std::string>& limitedToUTIs);

    bool isExtracting() const { return isExtracting_.load(); }
    std::weak_ptr<ScriptInputItemExtractorDelegate> delegate;

private:
    ScriptInputItemExtractor() = default;
    std::atomic<bool> isExtracting_{false};
};

}  // namespace velmora

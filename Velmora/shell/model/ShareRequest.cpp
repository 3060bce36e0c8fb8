#include "Velmora/shell/model/ShareRequest.h"

#include "desktop/services/URIComponents.h"
#include "platform/GRef.h"
#include "platform/PlatformImage.h"
#include "platform/TypeIdentifiers.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

namespace velmora {

namespace {

// One shared item: a local file (by its file URI), a URL as typed, or a text.
class SharedItemProvider : public ItemProvider {
public:
    enum class Kind { localFile, url, text };
    SharedItemProvider(std::string content, Kind kind) : content_(std::move(content)), kind_(kind) {}

    std::vector<std::string> registeredTypeIdentifiers() const override {
        switch (kind_) {
        case Kind::text: return {"public.plain-text"};
        case Kind::url: return {"public.url"};
        case Kind::localFile: break;
        }
        // A picture is offered as its image type too, as a file manager offers it.
        if (auto image = imageType()) return {*image, "public.file-url"};
        return {"public.file-url"};
    }
    void loadObject(ObjectClass objectClass, Completion completion) override {
        if (kind_ == Kind::text && objectClass == ObjectClass::text) return completion(LoadedItem{LoadedItem::Text{content_}}, std::nullopt);
        if (kind_ == Kind::localFile && objectClass == ObjectClass::image) {
            GCharPtr path(g_filename_from_uri(content_.c_str(), nullptr, nullptr));
            if (auto image = path ? platform::PlatformImage::fromFile(path.get()) : std::nullopt)
                return completion(LoadedItem{LoadedItem::Image{*image}}, std::nullopt);
            return completion({}, "The picture could not be read: " + content_);
        }
        completion({}, "no object");
    }
    void loadItem(const std::string& typeIdentifier, Completion completion) override {
        if (kind_ == Kind::text) return completion(LoadedItem{LoadedItem::Text{content_}}, std::nullopt);
        // Asked for the picture again after it could not be read as one.
        if (kind_ == Kind::localFile && platform::TypeIdentifiers::conformsTo(typeIdentifier, "public.image"))
            return completion({}, "The picture could not be read: " + content_);
        completion(LoadedItem{LoadedItem::URLObject{content_}}, std::nullopt);
    }

private:
    // The type of a picture file by its name, as the rest of the system types files.
    std::optional<std::string> imageType() const {
        GCharPtr path(g_filename_from_uri(content_.c_str(), nullptr, nullptr));
        if (!path) return std::nullopt;
        auto extension = std::filesystem::path(path.get()).extension().string();
        if (extension.empty()) return std::nullopt;
        auto type = platform::TypeIdentifiers::preferredIdentifierForExtension(extension.substr(1));
        if (!type || !platform::TypeIdentifiers::conformsTo(*type, "public.image")) return std::nullopt;
        return type;
    }

    std::string content_;
    Kind kind_;
};

// Names are resolved as the rest of the command line resolves them: lexically ("a/../b"
// is "b" even when "a" is missing), then the file must exist.
std::optional<std::string> existingFileURI(const std::filesystem::path& path) {
    const auto normal = path.lexically_normal();
    std::error_code error;
    if (!std::filesystem::exists(normal, error)) return std::nullopt;
    GCharPtr uri(g_filename_to_uri(normal.c_str(), nullptr, nullptr));
    if (!uri) return std::nullopt;
    return std::string(uri.get());
}

class ExtractionDelegate : public ScriptInputItemExtractorDelegate {
public:
    using Done = std::function<void(std::optional<std::vector<ScriptInputItem>>, std::string)>;
    explicit ExtractionDelegate(Done done) : done_(std::move(done)) {}

    void scriptInputItemExtractorDidExtract(ScriptInputItemExtractor&, const std::vector<ScriptInputItem>& items) override {
        // A file URL is also a URL to the extractor: keep the file item only.
        std::vector<ScriptInputItem> inputs;
        for (const auto& item : items) {
            if (auto* url = std::get_if<ScriptInputItem::URL>(&item.value)) {
                auto components = URIComponents::parse(url->text);
                if (components && components->scheme() == "file") continue;
            }
            inputs.push_back(item);
        }
        finish(std::move(inputs), {});
    }
    void scriptInputItemExtractorFailedExctracting(ScriptInputItemExtractor&, const ScriptInputItemExtractorError& error) override {
        finish(std::nullopt, error.underlying.empty() ? "The shared items could not be read." : error.underlying);
    }

    std::shared_ptr<ExtractionDelegate> self;
    std::shared_ptr<ScriptInputItemExtractor> extractor;

private:
    void finish(std::optional<std::vector<ScriptInputItem>> inputs, std::string error) {
        auto keep = std::move(self);  // the delegate lives until it has reported
        if (done_) done_(std::move(inputs), std::move(error));
    }
    Done done_;
};

}  // namespace

ShareItems shareItemsFromArguments(const std::vector<std::string>& arguments, const std::string& cwd) {
    ShareItems result;
    for (const std::string& argument : arguments) {
        std::optional<std::string> fileURI;
        auto components = URIComponents::parse(argument);
        // A "file:" text is a file URI even where it does not parse: it names no file then.
        const bool fileScheme = g_ascii_strncasecmp(argument.c_str(), "file:", 5) == 0;
        bool hasScheme = fileScheme || (components && components->scheme() && components->scheme()->size() > 1);
        if (fileScheme) {
            GCharPtr path(g_filename_from_uri(argument.c_str(), nullptr, nullptr));
            if (path) fileURI = existingFileURI(path.get());
        } else {
            // An existing file wins over a text that merely looks like a URL ("a:b.txt").
            std::filesystem::path asPath(argument);
            if (asPath.is_relative()) asPath = std::filesystem::path(cwd) / asPath;
            if (!argument.empty()) fileURI = existingFileURI(asPath);
        }
        using Kind = SharedItemProvider::Kind;
        std::shared_ptr<ItemProvider> provider;
        if (fileURI) {
            provider = std::make_shared<SharedItemProvider>(*fileURI, Kind::localFile);
        } else if (hasScheme && !fileScheme) {
            provider = std::make_shared<SharedItemProvider>(argument, Kind::url);
        } else if (!hasScheme && !argument.empty() && g_utf8_validate(argument.data(), gssize(argument.size()), nullptr)) {
            provider = std::make_shared<SharedItemProvider>(argument, Kind::text);
        } else {
            result.error = hasScheme ? "No such file: " + argument
                                     : argument.empty() ? std::string("Nothing to share in an empty argument")
                                                        : "Not a text, a file or a URL: " + argument;
            result.items.clear();
            return result;
        }
        result.items.push_back(ExtensionItem{{provider}});
    }
    return result;
}

namespace {
// The accepted kind an input is of.
ActionExtensionInput kindOf(const ScriptInputItem& input) {
    if (std::holds_alternative<ScriptInputItem::PlainText>(input.value)) return ActionExtensionInput::plainText;
    if (std::holds_alternative<ScriptInputItem::Image>(input.value)) return ActionExtensionInput::image;
    if (std::holds_alternative<ScriptInputItem::URL>(input.value)) return ActionExtensionInput::url;
    return ActionExtensionInput::fileURL;
}
}  // namespace

std::set<ActionExtensionInput> inputKinds(const std::vector<ScriptInputItem>& inputs) {
    std::set<ActionExtensionInput> kinds;
    for (const auto& input : inputs) kinds.insert(kindOf(input));
    return kinds;
}

std::vector<ScriptInputItem> inputsAcceptedBy(const std::vector<ScriptInputItem>& inputs,
                                              const std::vector<ActionExtensionInput>& kinds) {
    std::vector<ScriptInputItem> accepted;
    for (const auto& input : inputs)
        if (std::find(kinds.begin(), kinds.end(), kindOf(input)) != kinds.end()) accepted.push_back(input);
    return accepted;
}

void extractShareInputs(const std::vector<ExtensionItem>& items,
                        std::function<void(std::optional<std::vector<ScriptInputItem>>, std::string)> done) {
    auto delegate = std::make_shared<ExtractionDelegate>(std::move(done));
    delegate->self = delegate;
    delegate->extractor = ScriptInputItemExtractor::create();
    delegate->extractor->delegate = delegate;
    auto types = ScriptInputItemExtractor::availableTypeIdentifiers(items);
    delegate->extractor->extract(items, types);
}

}  // namespace velmora

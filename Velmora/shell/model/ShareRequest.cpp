#include "Velmora/shell/model/ShareRequest.h"

#include "desktop/services/URIComponents.h"
#include "platform/GRef.h"

#include <glib.h>

#include <filesystem>

namespace velmora {

namespace {

// One shared item: a local file (by its file URI) or a URL as typed.
class SharedItemProvider : public ItemProvider {
public:
    SharedItemProvider(std::string uri, bool localFile) : uri_(std::move(uri)), localFile_(localFile) {}

    std::vector<std::string> registeredTypeIdentifiers() const override {
        return {localFile_ ? "public.file-url" : "public.url"};
    }
    void loadObject(ObjectClass, Completion completion) override { completion({}, "no object"); }
    void loadItem(const std::string&, Completion completion) override {
        completion(LoadedItem{LoadedItem::URLObject{uri_}}, std::nullopt);
    }

private:
    std::string uri_;
    bool localFile_;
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
        bool hasScheme = components && components->scheme() && components->scheme()->size() > 1;
        if (hasScheme && *components->scheme() == "file") {
            GCharPtr path(g_filename_from_uri(argument.c_str(), nullptr, nullptr));
            if (path) fileURI = existingFileURI(path.get());
        } else {
            // An existing file wins over a text that merely looks like a URL ("a:b.txt").
            std::filesystem::path asPath(argument);
            if (asPath.is_relative()) asPath = std::filesystem::path(cwd) / asPath;
            if (!argument.empty()) fileURI = existingFileURI(asPath);
        }
        std::shared_ptr<ItemProvider> provider;
        if (fileURI) {
            provider = std::make_shared<SharedItemProvider>(*fileURI, true);
        } else if (hasScheme && *components->scheme() != "file") {
            provider = std::make_shared<SharedItemProvider>(argument, false);
        } else {
            result.error = "Not a file or a URL: " + argument;
            result.items.clear();
            return result;
        }
        result.items.push_back(ExtensionItem{{provider}});
    }
    return result;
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

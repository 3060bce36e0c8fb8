/*
 * Turns the attachments of shared items into script inputs, loading them one after another.
 * extract keeps the attachments that match the caller's types and hands them to a Walk, which
 * tries a fixed table of extractions on each and collects the results in order. The first load
 * error ends the walk and its collected items are not delivered. The delegate is called on
 * whichever thread the last load completes on, possibly before extract returns.
 */
#include "VelmoraKit/runcontexts/ScriptInputItemExtractor.h"

#include "platform/TypeIdentifiers.h"
#include "platform/GRef.h"

#include <glib.h>

#include <filesystem>
#include <mutex>

namespace velmora {

bool ItemProvider::hasItemConformingTo(const std::string& typeIdentifier) const {
    for (const auto& registered : registeredTypeIdentifiers())
        if (platform::TypeIdentifiers::conformsTo(registered, typeIdentifier)) return true;
    return false;
}

namespace {

using Result = std::variant<ScriptInputItem, ScriptInputItemExtractorError>;
using ResultCompletion = std::function<void(Result)>;

ScriptInputItemExtractorError unknownError() { return {ScriptInputItemExtractorError::Kind::unknown, {}}; }

// A provider may deliver neither a usable value nor an error text; that case becomes the unknown
// error.
ScriptInputItemExtractorError providerError(const std::optional<std::string>& error) {
    if (error) return {ScriptInputItemExtractorError::Kind::itemProviderError, *error};
    return unknownError();
}

std::optional<std::string> textFromData(const std::vector<uint8_t>& bytes) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    // Byte order marks need no earlier test: FF and FE cannot occur in valid UTF-8, so marked
    // UTF-16 always falls through to the code below.
    if (g_utf8_validate(data, static_cast<gssize>(bytes.size()), nullptr))
        return std::string(data, bytes.size());
    const char* from = nullptr;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) from = "UTF-16LE";
    else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) from = "UTF-16BE";
    // Skips the two mark bytes so they don't end up in the text: FF FE 41 00 becomes "A".
    size_t offset = from ? 2 : 0;
    // The last resort gives every byte a character, so 63 61 66 E9 becomes "café". A failed
    // conversion therefore points to malformed UTF-16, such as an odd number of bytes.
    if (!from) from = "ISO-8859-1";
    gsize written = 0;
    GCharPtr converted(g_convert(data + offset, static_cast<gssize>(bytes.size() - offset), "UTF-8", from,
                                 nullptr, &written, nullptr));
    if (!converted) return std::nullopt;
    // Uses the reported length, since the converted text may contain zero bytes.
    return std::string(converted.get(), written);
}

// The standardized local path of a file URL, or none when the text is no file URL.
std::optional<std::string> standardizedFilePath(const std::string& urlText) {
    GCharPtr path(g_filename_from_uri(urlText.c_str(), nullptr, nullptr));
    if (!path) return std::nullopt;
    return std::filesystem::path(path.get()).lexically_normal().string();
}

// Asks for a ready-made object first and, if that gives no value of the wanted kind, loads the raw
// item and decodes its bytes. The error of the first attempt is dropped; only the second attempt's
// is reported. The provider is captured by reference, so the completion passed in must keep it
// alive, as the one in Walk::run does.
void loadObjectWithFallback(ItemProvider& provider, ItemProvider::ObjectClass objectClass,
                            const std::string& typeIdentifier, ResultCompletion completion) {
    provider.loadObject(objectClass, [&provider, objectClass, typeIdentifier, completion](LoadedItem item, std::optional<std::string>) {
        bool wantText = objectClass == ItemProvider::ObjectClass::text;
        if (wantText) {
            if (auto* text = std::get_if<LoadedItem::Text>(&item.value))
                return completion(ScriptInputItem::plainText(text->text));
        } else if (auto* image = std::get_if<LoadedItem::Image>(&item.value)) {
            return completion(ScriptInputItem::image(image->image));
        }
        provider.loadItem(typeIdentifier, [wantText, completion](LoadedItem item, std::optional<std::string> error) {
            if (wantText) {
                if (auto* text = std::get_if<LoadedItem::Text>(&item.value))
                    return completion(ScriptInputItem::plainText(text->text));
                if (auto* data = std::get_if<LoadedItem::Data>(&item.value)) {
                    if (auto text = textFromData(data->bytes)) return completion(ScriptInputItem::plainText(*text));
                    // Data that arrived but could not be decoded is the unknown error, whatever
                    // error text came with it.
                    return completion(unknownError());
                }
            } else {
                if (auto* image = std::get_if<LoadedItem::Image>(&item.value))
                    return completion(ScriptInputItem::image(image->image));
                if (auto* data = std::get_if<LoadedItem::Data>(&item.value)) {
                    if (auto image = platform::PlatformImage::fromData(data->bytes))
                        return completion(ScriptInputItem::image(*image));
                    return completion(unknownError());
                }
            }
            completion(providerError(error));
        });
    });
}

void loadURL(ItemProvider& provider, const std::string& typeIdentifier, bool fileURL, ResultCompletion completion) {
    provider.loadItem(typeIdentifier, [fileURL, completion](LoadedItem item, std::optional<std::string> error) {
        if (auto* url = std::get_if<LoadedItem::URLObject>(&item.value)) {
            // A plain URL is passed on exactly as text; only file URLs are converted to a path.
            if (!fileURL) return completion(ScriptInputItem::url(url->text));
            if (auto path = standardizedFilePath(url->text)) return completion(ScriptInputItem::fileURL(*path));
            return completion(unknownError());
        }
        if (std::holds_alternative<LoadedItem::Data>(item.value)) return completion(unknownError());
        completion(providerError(error));
    });
}

struct PendingExtraction {
    std::string typeIdentifier;
    std::function<void(ItemProvider&, ResultCompletion)> extractor;
};

// The order here is the order of the items one attachment yields, since the walk tries the rows
// from top to bottom. An attachment can match several rows and then gives one item for each.
const std::vector<PendingExtraction>& pendingExtractions() {
    static const std::vector<PendingExtraction> list = {
        {"public.text", [](ItemProvider& p, ResultCompletion c) { loadObjectWithFallback(p, ItemProvider::ObjectClass::text, "public.text", std::move(c)); }},
        {"public.image", [](ItemProvider& p, ResultCompletion c) { loadObjectWithFallback(p, ItemProvider::ObjectClass::image, "public.image", std::move(c)); }},
        {"public.file-url", [](ItemProvider& p, ResultCompletion c) { loadURL(p, "public.file-url", true, std::move(c)); }},
        {"public.url", [](ItemProvider& p, ResultCompletion c) { loadURL(p, "public.url", false, std::move(c)); }},
    };
    return list;
}

// One running extraction: the walk over attachments and their applying extractions.
// Most loads complete before they return (the caller's own items, already in memory):
// a walk that went on from inside each completion would nest one call per item and
// overflow the stack for a few thousand. So a completion that arrives while its load is
// still being started only notes that the walk may go on, and the loop that started it
// goes on; one that arrives later, on whatever thread, resumes the walk itself.
struct Walk : std::enable_shared_from_this<Walk> {
    std::weak_ptr<ScriptInputItemExtractor> extractor;
    // Points into the extractor, so it may be used only while a strong reference from the weak
    // pointer above is held, as finish and fail do.
    std::atomic<bool>* isExtracting;
    std::vector<std::shared_ptr<ItemProvider>> attachments;  // only the ones past the gate
    std::vector<ScriptInputItem> items;
    size_t attachmentIndex = 0;
    size_t extractionIndex = 0;
    // Guards the two flags below and the adding of items, because a completion may run on another
    // thread while run is still starting its load.
    std::mutex mutex;
    bool starting = false;           // a load is being started by the loop in run()
    bool completedWhileStarting = false;

    void run() {
        for (;;) {
            auto* provider = nextApplying();
            if (!provider) return finish();
            {
                std::lock_guard lock(mutex);
                starting = true;
                completedWhileStarting = false;
            }
            // nextApplying has already moved past the row it chose, hence the minus one.
            const auto& pending = pendingExtractions()[extractionIndex - 1];
            auto self = shared_from_this();
            // Keeps the attachment alive until its load completes; the extraction functions hold
            // only a reference to it.
            auto keep = attachments[attachmentIndex];
            // Each load must complete once: a second call would add another item and advance the
            // walk again.
            pending.extractor(*provider, [self, keep](Result result) {
                if (auto* error = std::get_if<ScriptInputItemExtractorError>(&result)) return self->fail(*error);
                {
                    std::lock_guard lock(self->mutex);
                    self->items.push_back(std::get<ScriptInputItem>(std::move(result)));
                    if (self->starting) {
                        self->completedWhileStarting = true;
                        return;
                    }
                }
                // Reached only after run has left its loop, so a single thread at a time moves the
                // indexes. The lock is released first because run takes it again.
                self->run();
            });
            std::lock_guard lock(mutex);
            starting = false;
            // Still loading (or failed): its completion resumes the walk, or ends it.
            if (!completedWhileStarting) return;
        }
    }

    // The provider of the next extraction that applies, with the indexes past it; null
    // after the last attachment.
    ItemProvider* nextApplying() {
        const auto& list = pendingExtractions();
        while (attachmentIndex < attachments.size()) {
            auto& provider = *attachments[attachmentIndex];
            while (extractionIndex < list.size()) {
                // The index moves on before the match is tested, so the next call resumes with the
                // following row. For an attachment registered as public.image and public.url, the
                // first call returns with index 2 (row 1, image) and the next with index 4 (row 3,
                // URL); the third goes on to the next attachment.
                const auto& pending = list[extractionIndex++];
                // Returns at the first matching type, so several registered text types still give
                // one text item.
                for (const auto& registered : provider.registeredTypeIdentifiers())
                    if (platform::TypeIdentifiers::conformsTo(registered, pending.typeIdentifier)) return &provider;
            }
            ++attachmentIndex;
            extractionIndex = 0;
        }
        return nullptr;
    }

    void finish() {
        auto strong = extractor.lock();
        // With the extractor gone there is nobody to report to, and the flag went with it.
        if (!strong) return;
        // Cleared before the delegate is called, so the delegate can start a new extraction from
        // its callback.
        isExtracting->store(false);
        if (auto delegate = strong->delegate.lock()) delegate->scriptInputItemExtractorDidExtract(*strong, items);
    }

    void fail(const ScriptInputItemExtractorError& error) {
        auto strong = extractor.lock();
        if (!strong) return;
        isExtracting->store(false);
        if (auto delegate = strong->delegate.lock()) delegate->scriptInputItemExtractorFailedExctracting(*strong, error);
    }
};

}  // namespace

std::shared_ptr<ScriptInputItemExtractor> ScriptInputItemExtractor::create() {
    return std::shared_ptr<ScriptInputItemExtractor>(new ScriptInputItemExtractor());
}

// The union over all attachments; a type registered by several of them appears once.
std::set<std::string> ScriptInputItemExtractor::availableTypeIdentifiers(const std::vector<ExtensionItem>& items) {
    std::set<std::string> identifiers;
    for (const auto& item : items)
        for (const auto& attachment : item.attachments)
            for (const auto& type : attachment->registeredTypeIdentifiers()) identifiers.insert(type);
    return identifiers;
}

bool ScriptInputItemExtractor::extract(const std::vector<ExtensionItem>& items, const std::set<std::string>& limitedToUTIs) {
    bool expected = false;
    if (!isExtracting_.compare_exchange_strong(expected, true)) return false;
    auto walk = std::make_shared<Walk>();
    // The weak pointer works only for an extractor owned by a shared_ptr, which create provides.
    walk->extractor = weak_from_this();
    walk->isExtracting = &isExtracting_;
    for (const auto& item : items)
        for (const auto& attachment : item.attachments) {
            bool taken = false;
            // The types select whole attachments: one that matches is then tried against the full
            // table, not just against the types given here. An empty set selects none, and the
            // walk at once reports an empty list.
            for (const auto& type : limitedToUTIs)
                if (attachment->hasItemConformingTo(type)) { taken = true; break; }
            if (taken) walk->attachments.push_back(attachment);
        }
    walk->run();
    return true;
}

}  // namespace velmora

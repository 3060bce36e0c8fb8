/*
 * Writes shared items into a folder as a JSON array beside copied files, and rebuilds the items
 * from that folder. Both directions run as a job on the coder's queue, share one busy flag and
 * report to the delegate, if it still exists, on the main queue. Helpers signal a problem by
 * throwing CoderFailure, which the job turns into an error value, so the first bad item ends the
 * whole job. Encoding writes the specification after all the copies; decoding hands out items once
 * every entry has passed.
 */
#include "VelmoraKit/runcontexts/ScriptInputItemCoder.h"

#include "VelmoraKit/core/SharedContainer.h"
#include "VelmoraKit/intents/BoundedJSON.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/FileDescriptor.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <fstream>
#include <variant>

namespace velmora {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using Error = ScriptInputItemCoderError;

// Not derived from std::exception, so both jobs need a handler for it beside the one for library
// exceptions.
struct CoderFailure {
    Error error;
};

[[noreturn]] void fail(Error::Kind kind, std::string description) { throw CoderFailure{{kind, std::move(description)}}; }

std::string fileURLText(const fs::path& path) {
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

std::string newUUID() {
    GCharPtr uuid(g_uuid_string_random());
    GCharPtr upper(g_ascii_strup(uuid.get(), -1));
    return upper.get();
}

void writeData(const fs::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so a full disk may show only now. The stream keeps its failed
    // state, so the one check afterwards also covers a failed open or write.
    out.close();
    if (!out) fail(Error::Kind::fileError, "Could not write " + path.string() + ".");
}

// The copy keeps the shared file's last path component; only a plain name can be used,
// and the name of the specification itself is kept free for it.
fs::path copySharedFile(const fs::path& source, const fs::path& folder) {
    // filename() is empty for a path that ends in a slash: /tmp/a/ has no last component to name
    // the copy by.
    std::string name = source.filename().string();
    if (name.empty() || name == "." || name == "..")
        fail(Error::Kind::fileError, "The shared file " + source.string() + " has no usable name.");
    // The script gets the copy's path as text, and text is UTF-8: a name in another
    // encoding would reach it as an empty path. The copy is ours to name, so it takes
    // the name as the desktop shows it.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        GCharPtr shown(g_filename_display_name(name.c_str()));
        name = shown.get();
    }
    // Tested after the conversion above, on the final name. Without the change, encode would
    // overwrite the copy when it writes the specification at the end.
    if (name == "spec.json") name = "shared-spec.json";
    fs::path destination = folder / name;
    auto from = adoptGRef(g_file_new_for_path(source.c_str()));
    auto to = adoptGRef(g_file_new_for_path(destination.c_str()));
    GErrorHolder error;
    // With these flags an existing destination is an error, so a second shared file of the same
    // name fails the encoding rather than replacing the first. A source that is a link is copied
    // by content, which matters because decoding refuses links.
    if (!g_file_copy(from.get(), to.get(), G_FILE_COPY_NONE, nullptr, nullptr, nullptr, error.out())) {
        std::string message = error.message("unknown error");
        fail(Error::Kind::fileError, "Could not copy " + source.string() + ": " + message);
    }
    return destination;
}

json encodeItem(const ScriptInputItem& item, const fs::path& folder) {
    // nlohmann::json reads a list of two-element lists that each start with a string as an object,
    // so the returned braces below become objects, not arrays. A text item "hi" is written as
    // {"text":"hi","type":"plainText"}.
    return std::visit([&](const auto& value) -> json {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ScriptInputItem::PlainText>) {
            return {{"type", "plainText"}, {"text", value.text}};
        } else if constexpr (std::is_same_v<T, ScriptInputItem::URL>) {
            return {{"type", "url"}, {"url", value.text}};
        } else if constexpr (std::is_same_v<T, ScriptInputItem::Image>) {
            auto data = value.image.pngData();
            // JPEG, at full quality, is tried only when the image gives no PNG.
            if (!data) data = value.image.jpegData(1.0);
            if (!data) fail(Error::Kind::failedConvertingImagetoData, "The image could not be converted to data.");
            fs::path file = folder / newUUID();
            writeData(file, *data);
            // The orientation travels as a number beside the file; decodeItem requires it and
            // applies it over whatever the loaded image reports.
            return {{"type", "image"}, {"fileURL", fileURLText(file)},
                    {"imageOrientation", static_cast<int>(value.image.orientation())}};
        } else {
            fs::path copy = copySharedFile(value.path, folder);
            return {{"type", "fileURL"}, {"fileURL", fileURLText(copy)}};
        }
    }, item.value);
}

// A null value counts as missing. The reference points into the given object and lives no longer
// than it does.
const json& requireKey(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        fail(Error::Kind::dataCorrupted, std::string("No value associated with key \"") + key + "\".");
    return *it;
}

std::string requireString(const json& object, const char* key) {
    const json& value = requireKey(object, key);
    if (!value.is_string())
        fail(Error::Kind::dataCorrupted, std::string("Expected a string for key \"") + key + "\".");
    return value.get<std::string>();
}

// The specification is trusted only for files directly inside the shared folder: a path
// elsewhere, a path through "..", or a link is refused.
fs::path requireFileInFolder(const json& object, const fs::path& folder) {
    std::string urlText = requireString(object, "fileURL");
    GCharPtr path(g_filename_from_uri(urlText.c_str(), nullptr, nullptr));
    if (!path) fail(Error::Kind::dataCorrupted, "Invalid file URL \"" + urlText + "\".");
    fs::path file(path.get());
    // The check runs on the path after percent-decoding. With the folder /g/ActionExtension, the
    // path /g/ActionExtension/x/../a normalizes to /g/ActionExtension/a, differs from what was
    // given and is refused; /g/ActionExtension/x/a is refused because its parent is x.
    fs::path normal = file.lexically_normal();
    if (normal != file || normal.parent_path() != folder.lexically_normal() || normal.filename() == "spec.json")
        fail(Error::Kind::dataCorrupted, "The file \"" + urlText + "\" is not inside the shared folder.");
    struct stat info;
    // lstat examines the entry itself, where stat would follow a link. A path with no entry gets
    // through here; for an image, the read that follows reports it.
    if (lstat(normal.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        fail(Error::Kind::dataCorrupted, "The file \"" + urlText + "\" is a link.");
    return normal;
}

// The type names and keys must match the ones encodeItem writes; a change to one side needs the
// same change in the other.
ScriptInputItem decodeItem(const json& object, const fs::path& folder) {
    if (!object.is_object()) fail(Error::Kind::dataCorrupted, "Expected an object for an item.");
    std::string type = requireString(object, "type");
    if (type == "plainText") return ScriptInputItem::plainText(requireString(object, "text"));
    if (type == "url") return ScriptInputItem::url(requireString(object, "url"));
    if (type == "fileURL") return ScriptInputItem::fileURL(requireFileInFolder(object, folder).string());
    if (type == "image") {
        fs::path file = requireFileInFolder(object, folder);
        const json& orientationValue = requireKey(object, "imageOrientation");
        if (!orientationValue.is_number_integer())
            fail(Error::Kind::dataCorrupted, "Expected an integer for key \"imageOrientation\".");
        auto orientation = platform::imageOrientationFromCode(orientationValue.get<int64_t>());
        if (!orientation) fail(Error::Kind::dataCorrupted, "Unknown image orientation.");
        auto image = platform::PlatformImage::fromFile(file.string());
        if (!image) fail(Error::Kind::failedReadingImage, "The image " + file.string() + " could not be read.");
        // Keeps the scale found on loading and replaces only the orientation.
        return ScriptInputItem::image(image->withScaleAndOrientation(image->scale(), *orientation));
    }
    fail(Error::Kind::dataCorrupted, "Unsupported type \"" + type + "\"");
}

}  // namespace

std::shared_ptr<ScriptInputItemCoder> ScriptInputItemCoder::create() {
    return std::shared_ptr<ScriptInputItemCoder>(new ScriptInputItemCoder());
}

fs::path ScriptInputItemCoder::folder() { return SharedContainer::directory() / "ActionExtension"; }

bool ScriptInputItemCoder::encode(std::vector<ScriptInputItem> items) {
    bool expected = false;
    // Testing and setting the flag is one atomic step, so of two callers arriving together only
    // one queues a job.
    if (!isCoding_.compare_exchange_strong(expected, true)) return false;
    // The job holds the coder weakly: if the coder is gone before the job starts, nothing is
    // written or reported.
    queue_.async([weak = weak_from_this(), items = std::move(items)] {
        auto self = weak.lock();
        if (!self) return;
        fs::path dir = folder();
        std::optional<Error> failure;
        try {
            std::error_code error;
            // symlink_status also sees a dangling link, which a check that follows links would
            // take for nothing there. remove_all deletes a link itself, not its target.
            if (fs::symlink_status(dir, error).type() != fs::file_type::not_found) {
                fs::remove_all(dir, error);
                if (error) fail(Error::Kind::fileError, "Could not remove " + dir.string() + ": " + error.message());
            }
            fs::create_directories(dir, error);
            if (error) fail(Error::Kind::fileError, "Could not create " + dir.string() + ": " + error.message());
            json entries = json::array();
            for (const auto& item : items) entries.push_back(encodeItem(item, dir));
            // Shared text need not be UTF-8: bytes that are not become U+FFFD rather than
            // failing the whole share.
            std::string text = entries.dump(-1, ' ', false, json::error_handler_t::replace);
            // Written last, so a specification on disk names only files whose copies are finished.
            writeData(dir / "spec.json", std::vector<uint8_t>(text.begin(), text.end()));
        } catch (const CoderFailure& f) {
            failure = f.error;
        } catch (const std::exception& e) {
            // Nothing may escape the worker thread: it would end the process.
            failure = Error{Error::Kind::fileError, std::string("The shared items could not be written: ") + e.what()};
        }
        // Removes the partial copies too, so that a later decode finds no half-written share.
        if (failure) {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
        // Cleared before the callback is queued, so the delegate can start the next encode or
        // decode from inside it.
        self->isCoding_.store(false);
        platform::MainQueue::async([self, failure] {
            auto delegate = self->delegate.lock();
            if (!delegate) return;
            if (failure) delegate->scriptInputItemCoderFailedEncoding(*self, *failure);
            else delegate->scriptInputItemCoderDidEncode(*self);
        });
    });
    return true;
}

// Leaves the folder in place. Decoded file items hold paths into it, and the next encode deletes
// those files.
void ScriptInputItemCoder::decode() {
    bool expected = false;
    if (!isCoding_.compare_exchange_strong(expected, true)) return;
    queue_.async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        fs::path dir = folder();
        std::variant<std::vector<ScriptInputItem>, Error> result;
        try {
            std::string data;
            try {
                data = platform::readWholeFile(dir / "spec.json", platform::unlimitedSize, platform::LinkPolicy::refuseLinks);
            } catch (const std::exception&) {
                // Thrown inside the inner handler, this leaves it and lands in the outer
                // CoderFailure handler.
                fail(Error::Kind::failedReadingFileData, "The shared items could not be read.");
            }
            std::optional<json> entries;
            try {
                entries = intents::parseBoundedJSON(data);
            } catch (const intents::JSONNestingError& e) {
                fail(Error::Kind::dataCorrupted, e.what());
            }
            if (!entries) fail(Error::Kind::dataCorrupted, "The data is not valid JSON.");
            if (!entries->is_array()) fail(Error::Kind::dataCorrupted, "Expected an array of items.");
            // Filled locally and moved to the result after the last entry, so an error in the
            // third entry also discards the first two. An empty array succeeds with no items.
            std::vector<ScriptInputItem> items;
            for (const auto& entry : *entries) items.push_back(decodeItem(entry, dir));
            result = std::move(items);
        } catch (const CoderFailure& f) {
            result = f.error;
        } catch (const std::exception& e) {
            // Nothing may escape the worker thread: it would end the process.
            result = Error{Error::Kind::failedReadingFileData, std::string("The shared items could not be read: ") + e.what()};
        }
        self->isCoding_.store(false);
        platform::MainQueue::async([self, result = std::move(result)] {
            auto delegate = self->delegate.lock();
            if (!delegate) return;
            if (auto* error = std::get_if<Error>(&result)) delegate->scriptInputItemCoderFailedDecoding(*self, *error);
            else delegate->scriptInputItemCoderDidDecode(*self, std::get<std::vector<ScriptInputItem>>(result));
        });
    });
}

}  // namespace velmora

#include "VelmoraKit/bridges/DataBridge.h"

#include "VelmoraKit/core/PlatformExtensions.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "platform/FileDescriptor.h"

#include <cstring>
#include <new>

namespace velmora {

VELMORA_INSTALL_BRIDGE(DataBridge)

void DataBridge::declare(ClassBuilder<DataBridge>& c) {
    c.method<&DataBridge::toRawString>("toRawString")
        .method<&DataBridge::toBase64String>("toBase64String")
        .method<&DataBridge::getBytes>("getBytes")
        .staticMethod<&DataBridge::fromString>("fromString", {"text"})
        .staticMethod<&DataBridge::fromFile>("fromFile", {"path"})
        .staticMethod<&DataBridge::fromBase64String>("fromBase64String", {"base64"})
        .staticMethod<&DataBridge::fromJPEG>("fromJPEG", {"image"})
        .staticMethod<&DataBridge::fromPNG>("fromPNG", {"image"});
}

namespace {

std::optional<std::string> convert(std::string_view bytes, size_t offset, const char* from) {
    gsize written = 0;
    GError* rawError = nullptr;
    GCharPtr text(g_convert(bytes.data() + offset, gssize(bytes.size() - offset), "UTF-8", from, nullptr, &written, &rawError));
    GErrorPtr error(rawError);
    if (!text) return std::nullopt;
    return std::string(text.get(), written);
}

LocalizedError tooLarge() {
    return LocalizedError("The data is larger than " + std::to_string(DataBridge::kMaximumSize >> 20) +
                          " MiB, the most a Data can hold.");
}

bool isBase64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return false;  // padding only at the end
        if (!(g_ascii_isalnum(c) || c == '+' || c == '/')) return false;
    }
    return padding <= 2;
}

}  // namespace

std::optional<std::string> DataBridge::toRawString() const {
    if (backingData_.size() > kMaximumSize) throw tooLarge();
    return rawString(std::string(backingData_.begin(), backingData_.end()));
}

std::optional<std::string> DataBridge::rawString(std::string bytes) {
    const std::string_view view = bytes;
    auto isUTF8 = [&](size_t offset) { return velmora::isUTF8(view.substr(offset)); };
    auto startsWith = [&](std::string_view mark) { return view.substr(0, mark.size()) == mark; };
    // A UTF-8 byte-order mark is taken at its word only when the bytes after it are
    // UTF-8; otherwise the whole data goes through the detection below like any other.
    if (startsWith("\xEF\xBB\xBF") && isUTF8(3)) {
        bytes.erase(0, 3);
        return bytes;
    }
    if (startsWith("\xFF\xFE")) return convert(view, 2, "UTF-16LE");
    if (startsWith("\xFE\xFF")) return convert(view, 2, "UTF-16BE");
    if (isUTF8(0)) return bytes;
    return convert(view, 0, "WINDOWS-1252");
}

std::string DataBridge::toBase64String() const {
    if (backingData_.size() > kMaximumSize) throw tooLarge();
    // Made here rather than by GLib, which ends the process when memory runs out.
    std::string text((backingData_.size() / 3 + 1) * 4 + 4, '\0');
    gint state = 0;
    gint save = 0;
    gsize length = g_base64_encode_step(backingData_.data(), backingData_.size(), FALSE, text.data(), &state, &save);
    length += g_base64_encode_close(FALSE, text.data() + length, &state, &save);
    text.resize(length);
    return text;
}

std::vector<int64_t> DataBridge::getBytes() const {
    if (backingData_.size() > kMaximumListedBytes)
        throw LocalizedError("The data is larger than " + std::to_string(kMaximumListedBytes >> 20) +
                             " MiB, the most getBytes() lists.");
    return {backingData_.begin(), backingData_.end()};
}

std::shared_ptr<DataBridge> DataBridge::fromString(StrictText text) {
    // Text with a lone surrogate has no lossless UTF-8 form.
    if (text.hasLoneSurrogate) return nullptr;
    if (text.text.size() > kMaximumSize) throw tooLarge();
    return make(std::vector<uint8_t>(text.text.begin(), text.text.end()));
}

std::shared_ptr<DataBridge> DataBridge::fromFile(std::string path) {
    // Only regular files: a FIFO would block the run and a device never ends.
    std::string contents;
    try {
        contents = platform::readWholeFile(path, kMaximumSize);
    } catch (const platform::FileTooLargeError& error) {
        throw LocalizedError(error.what());
    } catch (const std::bad_alloc&) {
        throw;  // not a file that cannot be read
    } catch (const std::exception&) {
        return nullptr;
    }
    return make(std::vector<uint8_t>(contents.begin(), contents.end()));
}

std::shared_ptr<DataBridge> DataBridge::fromBase64String(std::string base64) {
    if (!isBase64(base64)) return nullptr;
    if (base64.size() / 4 * 3 > kMaximumSize + 2) throw tooLarge();
    // Decoded into memory of our own rather than GLib's, which ends the process when
    // memory runs out.
    std::vector<uint8_t> bytes(base64.size() / 4 * 3);
    gint state = 0;
    guint save = 0;
    if (!bytes.empty()) bytes.resize(g_base64_decode_step(base64.data(), base64.size(), bytes.data(), &state, &save));
    if (bytes.size() > kMaximumSize) throw tooLarge();
    return make(std::move(bytes));
}

}  // namespace velmora

namespace velmora {

std::shared_ptr<DataBridge> DataBridge::fromJPEG(std::shared_ptr<ImageBridge> image) {
    auto bytes = image->backingImage().jpegData(1.0);
    return bytes ? make(std::move(*bytes)) : nullptr;
}

std::shared_ptr<DataBridge> DataBridge::fromPNG(std::shared_ptr<ImageBridge> image) {
    auto bytes = image->backingImage().pngData();
    return bytes ? make(std::move(*bytes)) : nullptr;
}

}  // namespace velmora

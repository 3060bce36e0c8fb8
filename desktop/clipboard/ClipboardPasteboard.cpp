/*
 * Puts text and images on a GDK clipboard and reads them back as plain return values. Content this
 * process owns is taken straight from its provider; content of another program arrives
 * asynchronously, so the reader starts the read and turns the default main context until a flag is
 * set or the time is up. The state of such a read is shared between the waiting caller and the
 * pending callback, because the callback may come after the caller has given up. The display's
 * pasteboard is chosen on first use, with an in-process one where no display opens.
 */
#include "desktop/clipboard/ClipboardPasteboard.h"

#include "platform/GRef.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

namespace {

constexpr gint64 kReadTimeoutMicroseconds = G_USEC_PER_SEC;

// The image types another program's copy is read as, in order of preference. Their
// bytes go through our own decoder, which refuses a picture past its bounds before
// allocating it: GTK's texture read decodes whatever the bytes describe, gigabytes for a
// few kilobytes of PNG.
const char* const kImageMimeTypes[] = {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff", "image/webp",
                                       nullptr};
// Bytes of another program's image read at most.
constexpr std::size_t kLargestImageData = std::size_t(256) << 20;

// True for a texture or for one of the listed types, so image() can return at once without
// starting a read. The loop relies on the null that ends the list.
bool offersImage(GdkContentFormats* formats) {
    if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE)) return true;
    for (const char* const* type = kImageMimeTypes; *type; ++type)
        if (gdk_content_formats_contain_mime_type(formats, *type)) return true;
    return false;
}

// Another program's image, read as bytes in pieces while the main loop runs.
struct ImageRead {
    bool done = false;
    // Set together with `done`: the bytes gathered so far are then incomplete, and image() drops
    // them.
    bool failed = false;
    std::vector<std::uint8_t> data;
    GRef<GInputStream> stream;

    // Asks for the next piece of up to 64 KiB. The raw stream pointer is taken first because
    // `read` is moved from in the same call; the heap-held shared pointer then keeps the stream
    // and buffer alive until didRead runs.
    static void readNext(std::shared_ptr<ImageRead> read) {
        GInputStream* stream = read->stream.get();
        g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, didRead,
                                        new std::shared_ptr<ImageRead>(std::move(read)));
    }
    static void didRead(GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the holder readNext allocated, so it is freed on every path; a further read
        // gets a holder of its own.
        std::unique_ptr<std::shared_ptr<ImageRead>> held(static_cast<std::shared_ptr<ImageRead>*>(data));
        auto& read = *held;
        auto bytes = adoptGRef(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr));
        gsize size = 0;
        const auto* piece = bytes ? static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
        // The size is checked before the piece is appended, so the buffer never passes the limit:
        // 4096 full pieces of 64 KiB make exactly 256 MiB and are accepted, one byte more fails
        // the read.
        if (!bytes || read->data.size() + size > kLargestImageData) {
            read->failed = true;
            read->done = true;
        } else if (size == 0) {
            // An empty piece without an error is the end of the stream.
            read->done = true;
        } else {
            read->data.insert(read->data.end(), piece, piece + size);
            readNext(read);
        }
    }
};

// The clipboard's value of `type` when this process owns the content.
bool localValue(GdkClipboard* clipboard, GType type, GValue* value) {
    GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
    if (!content) return false;
    g_value_init(value, type);
    if (gdk_content_provider_get_value(content, value, nullptr)) return true;
    // On failure the value is left unset, so callers unset it only after true.
    g_value_unset(value);
    return false;
}

// Waits for an asynchronous clipboard read; false when it did not finish in time.
bool waitFor(const std::shared_ptr<bool>& done) {
    // One deadline covers the whole read, however many pieces it takes. The iteration does not
    // block, as a blocking one could sleep past the deadline when no event arrives. Other sources
    // of the main context are dispatched meanwhile, so unrelated callbacks can run inside string()
    // or image().
    const gint64 deadline = g_get_monotonic_time() + kReadTimeoutMicroseconds;
    while (!*done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    return *done;
}

}  // namespace

void ClipboardPasteboard::setString(const std::string& text) { gdk_clipboard_set_text(clipboard_, text.c_str()); }

void ClipboardPasteboard::setImage(const platform::PlatformImage& image) {
    if (!image.pixbuf()) return;
    auto texture = adoptGRef(gdk_texture_new_for_pixbuf(image.pixbuf()));
    gdk_clipboard_set_texture(clipboard_, texture.get());
}

std::optional<std::string> ClipboardPasteboard::string() {
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
    if (!gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) &&
        !gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") &&
        !gdk_content_formats_contain_mime_type(formats, "text/plain"))
        return std::nullopt;
    if (gdk_clipboard_is_local(clipboard_)) {
        GValue value = G_VALUE_INIT;
        if (!localValue(clipboard_, G_TYPE_STRING, &value)) return std::nullopt;
        const char* text = g_value_get_string(&value);
        // Copied here because the characters belong to the value, which is unset next.
        std::optional<std::string> result = text ? std::optional<std::string>(text) : std::nullopt;
        g_value_unset(&value);
        return result;
    }
    struct Read {
        bool done = false;
        std::optional<std::string> text;
    };
    auto read = std::make_shared<Read>();
    // Points at the flag but shares ownership of the whole Read.
    auto done = std::shared_ptr<bool>(read, &read->done);
    auto* held = new std::shared_ptr<Read>(read);
    gdk_clipboard_read_text_async(
        clipboard_, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Read>> read(static_cast<std::shared_ptr<Read>*>(data));
            // Null when the read failed; `done` is set all the same, so the caller gets nullopt
            // without waiting out the deadline.
            GCharPtr text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr));
            if (text) (*read)->text = text.get();
            (*read)->done = true;
        },
        held);
    if (!waitFor(done)) return std::nullopt;
    return read->text;
}

std::optional<platform::PlatformImage> ClipboardPasteboard::image() {
    if (!offersImage(gdk_clipboard_get_formats(clipboard_))) return std::nullopt;
    if (!gdk_clipboard_is_local(clipboard_)) {
        auto read = std::make_shared<ImageRead>();
        gdk_clipboard_read_async(
            clipboard_, const_cast<const char**>(kImageMimeTypes), G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<ImageRead>> held(static_cast<std::shared_ptr<ImageRead>*>(data));
                auto& read = *held;
                read->stream = adoptGRef(gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr));
                if (!read->stream) {
                    read->failed = true;
                    read->done = true;
                    return;
                }
                ImageRead::readNext(read);
            },
            new std::shared_ptr<ImageRead>(read));
        // After a timeout the pieces keep arriving into the shared state, which the last callback
        // frees.
        if (!waitFor(std::shared_ptr<bool>(read, &read->done)) || read->failed) return std::nullopt;
        return platform::PlatformImage::fromData(read->data);
    }
    GValue value = G_VALUE_INIT;
    if (!localValue(clipboard_, GDK_TYPE_TEXTURE, &value)) return std::nullopt;
    // Takes a reference of its own, so the texture outlives the value.
    auto texture = adoptGRef(GDK_TEXTURE(g_value_dup_object(&value)));
    g_value_unset(&value);
    if (!texture) return std::nullopt;
    // Through PNG bytes: the image type is built on pixbufs, textures are not.
    auto png = adoptGRef(gdk_texture_save_to_png_bytes(texture.get()));
    if (!png) return std::nullopt;
    gsize size = 0;
    const auto* bytes = static_cast<const uint8_t*>(g_bytes_get_data(png.get(), &size));
    std::vector<uint8_t> data(bytes, bytes + size);
    return platform::PlatformImage::fromData(data);
}

platform::Pasteboard& DisplayPasteboard::board() {
    // The choice is made once and kept for later calls.
    if (!board_) {
        // The same start the agents' windows make: GTK opens the default display once.
        if (gtk_init_check() && gdk_display_get_default())
            board_ = std::make_unique<ClipboardPasteboard>(gdk_display_get_default());
        else
            board_ = std::make_unique<platform::InProcessPasteboard>();
    }
    return *board_;
}

bool DisplayPasteboard::holdsCopy() const {
    // Null, and so false, both before board() was first called and for the in-process pasteboard;
    // asking does not open the display.
    auto* clipboard = dynamic_cast<const ClipboardPasteboard*>(board_.get());
    return clipboard && clipboard->holdsCopy();
}

}  // namespace velmora

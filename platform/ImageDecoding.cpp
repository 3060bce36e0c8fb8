#include "platform/ImageDecoding.h"

#include "platform/FileDescriptor.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>
#include <mutex>

namespace velmora::platform {

namespace {

std::mutex allowanceMutex;
std::function<std::optional<std::uint64_t>()> decodingAllowance;

std::optional<std::uint64_t> currentAllowance() {
    std::function<std::optional<std::uint64_t>()> allowance;
    {
        std::lock_guard lock(allowanceMutex);
        allowance = decodingAllowance;
    }
    return allowance ? allowance() : std::nullopt;
}

struct SizeCheck {
    ImageBounds bounds;
    bool tooLarge = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    const std::int64_t pixels = std::int64_t(width) * height;
    const auto allowance = currentAllowance();
    if (width <= 0 || height <= 0 || width > check->bounds.maxSide || height > check->bounds.maxSide ||
        pixels > check->bounds.maxPixels || (allowance && decodedBytes(pixels) > *allowance)) {
        check->tooLarge = true;
        // A size of zero makes the decoder stop before it allocates any pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// `feed` hands the data, piece by piece, to the `write` it is given, and stops when
// `write` answers false (the loader refused the data, or the picture is too large); it
// answers whether all of it went in.
template <typename Feed>
DecodedImage load(ImageBounds bounds, Feed feed) {
    auto loader = adoptGRef(gdk_pixbuf_loader_new());
    SizeCheck check{bounds};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &check);
    bool ok = feed([&](const std::uint8_t* data, std::size_t size) {
        return !check.tooLarge && gdk_pixbuf_loader_write(loader.get(), data, size, nullptr);
    });
    // Closing is required even after a failed write, or the loader warns when freed.
    bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    DecodedImage result;
    result.tooLarge = check.tooLarge;
    if (!ok || !closed || check.tooLarge) return result;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) result.pixbuf = GRef<GdkPixbuf>(pixbuf);
    return result;
}

}  // namespace

void setDecodingAllowance(std::function<std::optional<std::uint64_t>()> allowance) {
    std::lock_guard lock(allowanceMutex);
    decodingAllowance = std::move(allowance);
}

DecodedImage decodeImage(const std::uint8_t* data, std::size_t size, ImageBounds bounds) {
    if (size == 0) return {};
    return load(bounds, [&](auto write) { return write(data, size); });
}

DecodedImage decodeImageFile(const std::string& path, ImageBounds bounds) {
    // Not even opened unless it is a regular file: a FIFO's writer would see a reader.
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    FileDescriptor fd;
    try {
        fd = openRegularFile(path, O_RDONLY);
    } catch (const std::exception&) {
        return {};
    }
    return load(bounds, [&](auto write) {
        std::uint8_t chunk[65536];
        try {
            bool any = false;
            while (std::size_t n = fd.readSome(reinterpret_cast<char*>(chunk), sizeof chunk)) {
                any = true;
                if (!write(chunk, n)) return false;
            }
            return any;
        } catch (const std::exception&) {
            return false;
        }
    });
}

}  // namespace velmora::platform

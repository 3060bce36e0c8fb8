#pragma once
// Decoding an image allocates the whole picture at once, and a few megabytes of
// compressed data can describe a picture of many gigabytes. The images that scripts,
// files and the network hand us are decoded here, so such a file is refused before its
// pixels are allocated.

#include "platform/GRef.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

namespace velmora::platform {

// No defaults: whoever makes bounds gives both.
struct ImageBounds {
    int maxSide;
    std::int64_t maxPixels;
};

// What any image may have: 2^28 pixels, a gigabyte as RGBA. Larger than the pictures of
// any camera, and far less than a decompression bomb asks for.
inline constexpr ImageBounds anyImageBounds{std::numeric_limits<int>::max(), std::int64_t(1) << 28};

struct DecodedImage {
    GRef<GdkPixbuf> pixbuf;  // null when there is no picture
    bool tooLarge = false;   // the data describes a picture past the bounds
};

// The most bytes a decoded picture may take now, asked before every decode allocates its
// pixels; none means no bound but the ImageBounds given. A process whose memory is
// bounded (a run in the app, a headless run's ceiling) sets it, so a picture that would
// take it past that bound is read as too large instead of being decoded. Safe to call
// from any thread; the allowance is asked on the decoding thread.
void setDecodingAllowance(std::function<std::optional<std::uint64_t>()> allowance);
// What a decoded picture of `pixels` takes: four bytes (RGBA) a pixel.
inline constexpr std::uint64_t decodedBytes(std::int64_t pixels) { return std::uint64_t(pixels) * 4; }

// Decodes PNG, JPEG or any other format gdk-pixbuf reads.
DecodedImage decodeImage(const std::uint8_t* data, std::size_t size, ImageBounds bounds = anyImageBounds);
// The same from a regular file, read in pieces (nothing else is opened: a FIFO would wait
// for a writer for ever).
DecodedImage decodeImageFile(const std::string& path, ImageBounds bounds = anyImageBounds);

}  // namespace velmora::platform

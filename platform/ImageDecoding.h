#pragma once
// Decoding an image allocates the whole picture at once, and a few megabytes of
// compressed data can describe a picture of many gigabytes. The images that scripts,
// files and the network hand us are decoded here, so such a file is refused before its
// pixels are allocated.

#include "platform/GRef.h"

#include <cstddef>
#include <cstdint>
#include <limits>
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

// Decodes PNG, JPEG or any other format gdk-pixbuf reads.
DecodedImage decodeImage(const std::uint8_t* data, std::size_t size, ImageBounds bounds = anyImageBounds);
// The same from a regular file, read in pieces (nothing else is opened: a FIFO would wait
// for a writer for ever).
DecodedImage decodeImageFile(const std::string& path, ImageBounds bounds = anyImageBounds);

}  // namespace velmora::platform

/*
 * Builds the images, JSON and PNG bytes that widget tests start from. The element builders fill in
 * real widget types and serialize them with toJSON, so the JSON follows the serializer, while the
 * list wrapper is spelled out by hand. The PNG builder joins its chunks from two local helpers,
 * one for big-endian numbers and one for checksums.
 */
#include "WidgetTestSupport.h"

namespace velmora::test {

CodableImagePtr solidImage(int width, int height, uint32_t rgba) {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    // A new pixbuf's pixels are uninitialized, so the fill must cover them. It reads the colour as
    // 0xRRGGBBAA: 0xFF0000FF is opaque red.
    gdk_pixbuf_fill(pixbuf.get(), rgba);
    return std::make_shared<const CodableImage>(pixbuf);
}

nlohmann::json stylingJSON() { return WidgetTextStyling().toJSON(); }

nlohmann::json textElementJSON(const std::string& identifier) {
    WidgetTextElement e;
    e.identifier = identifier;
    e.text = "Hello";
    return ListWidgetElement(e).toJSON();
}

nlohmann::json stackElementJSON(const std::string& identifier) {
    WidgetStackElement s(WidgetContentDirection::vertical, std::nullopt, std::nullopt, nullptr, 0,
                         VerticalAlignment::top, {}, {0, 0}, 0, 0, Color(0, 0, 0, 1), std::nullopt, std::nullopt);
    s.identifier = identifier;
    return ListWidgetElement(s).toJSON();
}

nlohmann::json listWidgetJSON(nlohmann::json elements) {
    return {{"type", "list"}, {"spacing", 0}, {"elements", std::move(elements)}};
}

namespace {
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBE(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
}  // namespace

std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    putBE(chunk, width);
    putBE(chunk, height);
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    // A chunk's length counts its data but not its type: 4 + 4 + 5 = 13 bytes here.
    putBE(png, 13);
    png.insert(png.end(), chunk.begin(), chunk.end());
    // The checksum covers type and data, not the length, which is why the chunk is built apart
    // first.
    putBE(png, crc32(chunk.data(), chunk.size()));
    // The decoder reports the size once it reaches the first pixel chunk.
    std::vector<uint8_t> idat = {'I', 'D', 'A', 'T', 0x78, 0x9C, 0, 0, 0, 0};
    putBE(png, static_cast<uint32_t>(idat.size() - 4));
    png.insert(png.end(), idat.begin(), idat.end());
    putBE(png, crc32(idat.data(), idat.size()));
    return png;
}

}  // namespace velmora::test

#include "VelmoraKit/bridges/http/ContentDecoder.h"

#include "VelmoraKit/bridges/http/RequestBridge.h"
#include "platform/GRef.h"

#include <gio/gio.h>

#include <algorithm>
#include <string_view>

namespace velmora {

namespace {

// Output is made this many bytes at a time, so one compressed chunk that expands a
// thousandfold never needs its whole expansion in memory at once.
constexpr size_t kStep = 256 * 1024;

RequestBridgeError damaged(const std::string& coding) {
    return RequestBridgeError("The response body is not valid " + coding + " data.");
}

// A zlib stream starts with two bytes whose number is a multiple of 31, the first
// naming the deflate method; anything else sent as "deflate" is taken as bare deflate
// data, as some servers send it.
bool startsZlibStream(uint8_t first, uint8_t second) {
    return (first & 0x0F) == 8 && ((unsigned(first) << 8) | second) % 31 == 0;
}

}  // namespace

void appendWithinLimit(std::vector<uint8_t>& output, std::span<const uint8_t> bytes, size_t limit) {
    if (bytes.size() > limit - std::min(limit, output.size())) throw ContentDecoder::TooLarge{};
    const size_t needed = output.size() + bytes.size();
    if (needed > output.capacity()) output.reserve(std::min(std::max(needed, output.capacity() * 2), limit));
    output.insert(output.end(), bytes.begin(), bytes.end());
}

struct ContentDecoder::Stage {
    std::string coding;  // "gzip" or "deflate"
    GRef<GConverter> converter;  // for deflate, made once the first two bytes tell its form
    std::vector<uint8_t> firstBytes;
    bool sawInput = false;
    bool finished = false;
    std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(kStep);
};

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(const char* contentEncoding) {
    if (!contentEncoding) return nullptr;
    std::vector<std::string> codings;
    // Split by hand: clang 14 cannot compile libstdc++ 12's split view.
    const std::string_view field = contentEncoding;
    for (size_t start = 0, end = 0; start <= field.size(); start = end + 1) {
        end = std::min(field.find(',', start), field.size());
        std::string coding(field.substr(start, end - start));
        GCharPtr trimmed(g_ascii_strdown(g_strstrip(coding.data()), -1));
        const std::string name = trimmed.get();
        if (name.empty() || name == "identity") continue;
        if (name == "gzip" || name == "x-gzip") codings.push_back("gzip");
        else if (name == "deflate") codings.push_back("deflate");
        else return nullptr;  // one we cannot undo: the body is taken as sent
    }
    if (codings.empty()) return nullptr;
    return std::unique_ptr<ContentDecoder>(new ContentDecoder(std::move(codings)));
}

ContentDecoder::ContentDecoder(std::vector<std::string> codings) {
    std::reverse(codings.begin(), codings.end());
    for (auto& coding : codings) {
        auto stage = std::make_unique<Stage>();
        stage->coding = std::move(coding);
        if (stage->coding == "gzip")
            stage->converter = adoptGRef(G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP)));
        stages_.push_back(std::move(stage));
    }
}

ContentDecoder::~ContentDecoder() = default;

void ContentDecoder::decode(std::span<const uint8_t> input, bool atEnd, std::vector<uint8_t>& output, size_t limit) {
    decodeFrom(0, input, atEnd, output, limit);
}

void ContentDecoder::decodeFrom(size_t index, std::span<const uint8_t> input, bool atEnd, std::vector<uint8_t>& output,
                                size_t limit) {
    if (index == stages_.size()) return appendWithinLimit(output, input, limit);
    Stage& stage = *stages_[index];
    // What follows the end of the encoded data is ignored, as libsoup ignores it.
    if (stage.finished) return;
    stage.sawInput = stage.sawInput || !input.empty();
    if (atEnd && !stage.sawInput) {
        // No body at all (an answer to HEAD, a 204) although an encoding is named.
        stage.finished = true;
        return decodeFrom(index + 1, {}, true, output, limit);
    }
    std::vector<uint8_t> held;
    if (!stage.converter) {
        stage.firstBytes.insert(stage.firstBytes.end(), input.begin(), input.end());
        if (stage.firstBytes.size() < 2 && !atEnd) return;
        const bool zlib = stage.firstBytes.size() >= 2 && startsZlibStream(stage.firstBytes[0], stage.firstBytes[1]);
        stage.converter = adoptGRef(G_CONVERTER(
            g_zlib_decompressor_new(zlib ? G_ZLIB_COMPRESSOR_FORMAT_ZLIB : G_ZLIB_COMPRESSOR_FORMAT_RAW)));
        held = std::move(stage.firstBytes);
        input = held;
    }
    const GConverterFlags flags = atEnd ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS;
    for (;;) {
        gsize read = 0;
        gsize written = 0;
        GErrorHolder error;
        const GConverterResult result = g_converter_convert(stage.converter.get(), input.data(), input.size(),
                                                            stage.buffer.get(), kStep, flags, &read, &written,
                                                            error.out());
        if (result == G_CONVERTER_ERROR) {
            // More input is wanted: fine until the body has ended.
            if (!atEnd && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) return;
            throw damaged(stage.coding);
        }
        input = input.subspan(read);
        if (written > 0) decodeFrom(index + 1, {stage.buffer.get(), written}, false, output, limit);
        if (result == G_CONVERTER_FINISHED) {
            stage.finished = true;
            return decodeFrom(index + 1, {}, true, output, limit);
        }
        if (input.empty() && !atEnd) return;
        if (read == 0 && written == 0) throw damaged(stage.coding);
    }
}

}  // namespace velmora

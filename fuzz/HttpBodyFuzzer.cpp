// What a server or a script hands a load to decode: a body in its Content-Encoding
// (gzip, deflate, both), fed in pieces as it arrives, and the text of a data: URL.
// Neither may crash, hang or hold more than its limit; a body decoded in pieces gives
// what the same body gives whole.

#include "VelmoraKit/bridges/http/ContentDecoder.h"
#include "VelmoraKit/bridges/http/DataURL.h"
#include "VelmoraKit/bridges/http/RequestBridge.h"
#include "fuzz/FuzzSupport.h"

using namespace velmora;

namespace {

// The body decoded with the input split at `split` (and whole for 0); none where it
// is refused.
std::optional<std::vector<uint8_t>> decoded(const char* encoding, std::span<const uint8_t> body, size_t split,
                                            size_t limit) {
    auto decoder = ContentDecoder::forEncoding(encoding);
    std::vector<uint8_t> output;
    try {
        if (split > 0 && split < body.size()) {
            decoder->decode(body.subspan(0, split), false, output, limit);
            decoder->decode(body.subspan(split), true, output, limit);
        } else {
            decoder->decode(body, true, output, limit);
        }
    } catch (const RequestBridgeError&) {
        return std::nullopt;
    } catch (const ContentDecoder::TooLarge&) {
        return std::nullopt;
    }
    if (output.size() > limit) fuzz::invariantBroken("decoded past the limit");
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the encoding and where the body is split.
    const char* encodings[] = {"gzip", "deflate", "gzip, deflate", "x-gzip"};
    const char* encoding = encodings[data[0] % 4];
    const std::span<const uint8_t> body(data + 1, size - 1);
    const size_t limit = 1 << 20;
    const auto whole = decoded(encoding, body, 0, limit);
    const auto pieces = decoded(encoding, body, data[0] * body.size() / 256, limit);
    if (whole != pieces) fuzz::invariantBroken("a body decoded in pieces differs from the body decoded whole");

    try {
        decodeDataURL("data:" + std::string(fuzz::asText(data, size)));
    } catch (const RequestBridgeError&) {
    }
    return 0;
}

#pragma once
// Undoes the Content-Encoding of a response body (gzip, deflate) as its bytes arrive.
//
// libsoup's own decoder hands a body that does not start as its encoding says over as
// it was sent, and takes a body cut short for a whole one: a damaged gzip body would
// reach the script as compressed bytes. This one is strict: data that is not what the
// encoding says, or that ends before its encoding does, is an error. A body whose
// encodings include one it cannot undo is handed over as sent, as libsoup does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// Appends `bytes` to `output`, which never grows past `limit` bytes, nor its room past
// it: a vector left to double its room would take twice the limit just before failing.
// Throws ContentDecoder::TooLarge past the limit.
void appendWithinLimit(std::vector<uint8_t>& output, std::span<const uint8_t> bytes, size_t limit);

class ContentDecoder {
public:
    // The decoder for a Content-Encoding field; none for a body to take as sent (no
    // field, "identity", or an encoding other than gzip and deflate).
    static std::unique_ptr<ContentDecoder> forEncoding(const char* contentEncoding);
    ~ContentDecoder();

    // Decodes the next bytes of the body (`atEnd` with its last ones, possibly none) and
    // appends what they give to `output`, which never grows past `limit` bytes. Throws
    // RequestBridgeError for damaged data and ContentDecoder::TooLarge past the limit.
    void decode(std::span<const uint8_t> input, bool atEnd, std::vector<uint8_t>& output, size_t limit);

    struct TooLarge {};

private:
    struct Stage;
    explicit ContentDecoder(std::vector<std::string> codings);
    void decodeFrom(size_t stage, std::span<const uint8_t> input, bool atEnd, std::vector<uint8_t>& output,
                    size_t limit);
    // In the order they are undone: the last coding applied comes first.
    std::vector<std::unique_ptr<Stage>> stages_;
};

}  // namespace velmora

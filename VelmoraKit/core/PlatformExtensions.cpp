/*
 * Checks, counts and trims text, reads hexadecimal colours and decodes bytes of unknown encoding.
 * Affix removal compares bytes first and then asks ICU whether the cut falls between two whole
 * characters. Both colour readers share one clean-up and one digit scan, and give opaque black for
 * a length they do not take. Decoding goes from the strongest evidence to the weakest: byte-order
 * marks, the pattern of zero bytes, valid UTF-8, then single-byte encodings.
 */
#include "VelmoraKit/core/PlatformExtensions.h"

#include "platform/GRef.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cctype>
#include <memory>

namespace velmora {

bool isUTF8(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* stop = nullptr;
        // GLib reports a zero byte within the given length as invalid, so the loop steps over it
        // and checks on from there. "a", zero, "b" stops at index 1, resumes at 2 and passes; a
        // stop at another byte is a real fault.
        if (g_utf8_validate(p, gssize(end - p), &stop)) return true;
        if (*stop != '\0') return false;
        p = stop + 1;
    }
    return true;
}

std::size_t characterCount(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator this counts code points, so a letter with a separate combining
    // accent counts as two instead of one.
    if (U_FAILURE(status)) return std::size_t(g_utf8_strlen(text.data(), gssize(text.size())));
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    it->setText(unicode);
    std::size_t count = 0;
    // Each step goes to the next boundary, so the steps add up to the characters; an empty text is
    // done at once and gives 0.
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    return count;
}

namespace {

// Whether the byte offset `split` of `text` lies between two user-perceived characters.
// A text may hold an affix's bytes without holding its characters: "e" followed by a
// combining accent begins with the bytes of "e" but with the character "é".
bool isCharacterBoundary(const std::string& text, std::size_t split) {
    if (split == 0 || split >= text.size()) return true;
    // Inside one code point's bytes.
    if ((static_cast<unsigned char>(text[split]) & 0xC0) == 0x80) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return true;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // ICU counts UTF-16 units, not bytes, so the split is converted by measuring the text before
    // it: after a two-byte "é" the byte offset 2 becomes 1.
    const int32_t offset = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(split))).length();
    it->setText(unicode);
    return it->isBoundary(offset) != 0;
}

}  // namespace

std::string removeSuffix(const std::string& text, const std::string& suffix) {
    // The size test must come before the subtraction, which would wrap around for a suffix longer
    // than the text.
    if (suffix.empty() || text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return text;
    const std::size_t split = text.size() - suffix.size();
    if (!isCharacterBoundary(text, split)) return text;
    return text.substr(0, split);
}

std::string removePrefix(const std::string& text, const std::string& prefix) {
    // `compare` clips to the text's length, so a prefix longer than the text simply differs and
    // needs no size test.
    if (prefix.empty() || text.compare(0, prefix.size(), prefix) != 0) return text;
    if (!isCharacterBoundary(text, prefix.size())) return text;
    return text.substr(prefix.size());
}

namespace {

// Trims white space, makes letters upper case and drops one leading "#". Two digits are repeated
// for all three channels, so " #7f" becomes "7F7F7F".
std::string normalizeHex(std::string_view hex) {
    std::size_t begin = 0, end = hex.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(hex[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(hex[end - 1]))) --end;
    std::string text(hex.substr(begin, end - begin));
    for (auto& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!text.empty() && text.front() == '#') text.erase(0, 1);
    if (text.size() == 2) text = text + text + text;
    else if (text.size() == 3) text = text + text;
    return text;
}

// Reads leading hexadecimal digits; stops at the first other character. Digits beyond
// 64 bits saturate, as a scanner does.
std::uint64_t scanHex(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = g_ascii_xdigit_value(c);
        if (digit < 0) break;
        // Above this bound the top four bits are in use, and the next shift would lose them.
        if (value > (UINT64_MAX >> 4)) return UINT64_MAX;
        value = (value << 4) | std::uint64_t(digit);
    }
    return value;
}

constexpr Color::Components kOpaqueBlack{0, 0, 0, 1};

}  // namespace

Color::Components colorFromHex(std::string_view hex) {
    std::string text = normalizeHex(hex);
    // Six digits get a full alpha, so "#FF8000" is read as FF8000FF: red 1, green 128/255, blue 0,
    // alpha 1.
    if (text.size() == 6) text += "FF";
    if (text.size() != 8) return kOpaqueBlack;
    auto value = std::uint32_t(scanHex(text) & 0xFFFFFFFFu);
    return {((value >> 24) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
            (value & 0xFF) / 255.0};
}

Color::Components colorFromHex(std::string_view hex, double alpha) {
    std::string text = normalizeHex(hex);
    // The alpha comes from the caller here, so eight digits are not taken; the black returned then
    // has alpha 1, not the `alpha` passed in.
    if (text.size() != 6) return kOpaqueBlack;
    auto value = std::uint32_t(scanHex(text) & 0xFFFFFFFFu);
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, alpha};
}

namespace {

// `skip` is the length of the byte-order mark, which stays out of the result. The string is built
// with the written length, so zero characters inside the text do not cut it short.
std::optional<std::string> convert(const std::vector<std::uint8_t>& data, std::size_t skip, const char* from) {
    gsize written = 0;
    GErrorHolder error;
    GCharPtr out(g_convert(reinterpret_cast<const char*>(data.data()) + skip, gssize(data.size() - skip), "UTF-8", from,
                           nullptr, &written, error.out()));
    if (error) return std::nullopt;
    return std::string(out.get(), written);
}

bool startsWith(const std::vector<std::uint8_t>& data, std::initializer_list<std::uint8_t> bytes) {
    if (data.size() < bytes.size()) return false;
    return std::equal(bytes.begin(), bytes.end(), data.begin());
}

}  // namespace

std::optional<std::string> toStringUsingRecommendedEncoding(const std::vector<std::uint8_t>& data) {
    if (startsWith(data, {0xEF, 0xBB, 0xBF})) return convert(data, 3, "UTF-8");
    // This must come before the UTF-16LE test, because its mark begins with the same FF FE. Once a
    // mark is found, a failed conversion gives none instead of trying another encoding.
    if (startsWith(data, {0xFF, 0xFE, 0x00, 0x00})) return convert(data, 4, "UTF-32LE");
    if (startsWith(data, {0x00, 0x00, 0xFE, 0xFF})) return convert(data, 4, "UTF-32BE");
    if (startsWith(data, {0xFF, 0xFE})) return convert(data, 2, "UTF-16LE");
    if (startsWith(data, {0xFE, 0xFF})) return convert(data, 2, "UTF-16BE");

    // Text without a byte-order mark: zero bytes tell the wide encodings apart.
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        if (data[i] == 0) (i % 2 ? oddZeros : evenZeros)++;
    // ASCII text in UTF-32 has three zero bytes in four: "Hi" is 8 bytes with 6 zeros, exactly the
    // threshold. A zero first byte means big-endian.
    if (data.size() >= 4 && data.size() % 4 == 0 && evenZeros + oddZeros >= data.size() * 3 / 4) {
        if (auto text = convert(data, 0, data[0] == 0 ? "UTF-32BE" : "UTF-32LE")) return text;
    }
    // A quarter of zero bytes suggests UTF-16, and their side tells the order: "Hi" as 48 00 69 00
    // has both zeros at odd places, so it is little-endian. Equal counts, or a failed conversion,
    // leave the choice to the steps below.
    if (data.size() >= 2 && data.size() % 2 == 0 && (evenZeros + oddZeros) * 4 >= data.size()) {
        if (oddZeros > evenZeros) {
            if (auto text = convert(data, 0, "UTF-16LE")) return text;
        } else if (evenZeros > oddZeros) {
            if (auto text = convert(data, 0, "UTF-16BE")) return text;
        }
    }
    // UTF-8 is tried before the single-byte encodings because its strict form rarely fits other
    // text, whereas they accept almost anything.
    if (isUTF8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) return std::string(data.begin(), data.end());
    // A lone E9 is not UTF-8 and becomes "é" here. Windows-1252 leaves a few byte values
    // unassigned; ISO-8859-1 has a character for every byte.
    if (auto text = convert(data, 0, "WINDOWS-1252")) return text;
    return convert(data, 0, "ISO-8859-1");
}

}  // namespace velmora

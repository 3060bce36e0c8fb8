#pragma once
// The text of a document the XML parser reads: the characters of the script's string
// as the script engine keeps them, shared rather than copied, and their UTF-8 form,
// which expat reads. The script's strings count UTF-16 code units and expat counts
// UTF-8 bytes; the helpers here go from one to the other.

#include "VelmoraKit/runtime/JSHelpers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

struct OpaqueJSString;

namespace velmora::xml {

// A script string of `text`, which the engine reads without a copy of its own first.
OwnedValue stringFrom(JSCContext* ctx, std::string_view text);

// Whether 16 code units (or 16 bytes) at `p` are all ASCII, and their bytes.
#ifdef __SSE2__
inline bool asciiBlock(const char16_t* p, __m128i& bytes) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(short(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) return false;
    bytes = _mm_packus_epi16(a, b);
    return true;
}
#endif

inline bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes the UTF-8 form of `units` to `out` (room for three bytes per unit); a lone
// surrogate, which has none, becomes U+FFFD. Returns the bytes written and clears
// `ascii` at the first character that is not ASCII.
size_t toUTF8(const char16_t* units, size_t length, char* out, bool& ascii);

// The number of UTF-16 code units the well-formed UTF-8 `text` stands for: one per
// character, two for those past U+FFFF (the ones with a four-byte sequence).
inline size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (const char c : text) {
        const auto byte = uint8_t(c);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

// The number of UTF-8 bytes of the well-formed UTF-16 unit or pair at `p`, and of units.
inline std::pair<size_t, size_t> utf8Length(const char16_t* p) {
    const char16_t u = *p;
    if (u < 0x80) return {1, 1};
    if (u < 0x800) return {2, 1};
    if (isHighSurrogate(u)) return {4, 2};
    return {3, 1};
}

// True when the UTF-8 `text` is the very text of the well-formed `units`.
bool sameText(std::string_view text, const char16_t* units, size_t length);

// A script string's characters: as the engine holds them where the runtime calls it
// through its internals (EngineInternals.h), else a copy of its UTF-16 units.
struct EngineString {
    std::shared_ptr<OpaqueJSString> engine;
    std::shared_ptr<const std::u16string> copy;
    explicit operator bool() const { return engine || copy; }
};

EngineString engineString(JSCContext* ctx, JSCValue* value);

// The number of UTF-16 code units of an engine string.
size_t lengthOf(const EngineString& string);

// The UTF-16 code units of an engine string. An 8-bit string is widened (and the copy
// kept with the string) the first time.
std::u16string_view unitsOf(const EngineString& string);

// The engine keeps a string whose characters all fit in a byte as one byte each, and
// its C API offers only UTF-16: asking for the units widens all of them into a new
// buffer, which is then narrowed again to feed expat. The bytes are read where the
// engine keeps them instead: an engine string holds its string object right after its
// reference count, and that object holds its reference count, its length, a pointer
// to its characters and then its hash and flags, one of which marks one-byte
// characters. Nothing of this is declared by the library, so it is checked once on
// strings of known form, and every read falls back to the units if it does not hold.
class OneByteCharacters {
public:
    // The string's characters from `start` for `length`, when they are one byte each
    // and all ASCII (which are the bytes of their UTF-8 form).
    static const char* ascii(const EngineString& string, size_t start, size_t length);
};

}  // namespace velmora::xml

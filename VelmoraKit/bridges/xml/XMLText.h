#pragma once
// The text of a document the XML parser reads: the characters of the script's string
// as the script engine keeps them, shared rather than copied, and their UTF-8 form,
// which expat reads. The script's strings count UTF-16 code units and expat counts
// UTF-8 bytes; the helpers here go from one to the other.

#include "VelmoraKit/runtime/EngineString.h"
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

// A script string's characters as the engine holds them, and the ways to read them
// (EngineString.h).
using js::EngineString;
using js::engineString;
using js::lengthOf;
using js::unitsOf;
using js::asciiBytesOf;

}  // namespace velmora::xml

/*
 * Carries text between the engine's UTF-16 units and UTF-8 bytes: one function makes a script
 * string from bytes, one encodes units into the caller's buffer, and one compares the two forms
 * without converting either as a whole. With SSE2 both loops take sixteen ASCII characters at a
 * step and leave the rest to the code for single characters, with the same result. Nothing is kept
 * between calls.
 */
#include "VelmoraKit/bridges/xml/XMLText.h"

namespace velmora::xml {

OwnedValue stringFrom(JSCContext* ctx, std::string_view text) {
    // The GBytes borrows the caller's memory, so `text` must stay in place while the string is
    // made from it.
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    OwnedValue value = js::adopt(jsc_value_new_string_from_bytes(ctx, bytes));
    g_bytes_unref(bytes);
    return value;
}

size_t toUTF8(const char16_t* units, size_t length, char* out, bool& ascii) {
    const char16_t* p = units;
    const char16_t* end = units + length;
    char* o = out;
    while (p < end) {
#ifdef __SSE2__
        __m128i bytes;
        // ASCII takes one byte per unit, so input and output both advance by 16. After a unit that
        // fails the block test, the outer loop handles it alone and tries blocks again.
        while (end - p >= 16 && asciiBlock(p, bytes)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
            p += 16;
            o += 16;
        }
        if (p == end) break;
#endif
        const char32_t u = *p++;
        if (u < 0x80) {
            *o++ = char(u);
            continue;
        }
        ascii = false;
        char32_t c = u;
        // The `p < end` test keeps a high surrogate at the very end from reading past the input.
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isHighSurrogate(char16_t(u)) && p < end && isLowSurrogate(*p)) c = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (u >= 0xD800 && u <= 0xDFFF) c = 0xFFFD;
        // Each branch writes the lead and middle bytes; the last six bits are written once, below.
        // U+00E9 becomes C3, then A9.
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (c & 0x3F));
    }
    return size_t(o - out);
}

bool sameText(std::string_view text, const char16_t* units, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const char16_t* u = units;
    const char16_t* uEnd = units + length;
    while (p < end && u < uEnd) {
#ifdef __SSE2__
        while (end - p >= 16 && uEnd - u >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(bytes)) break;  // not all ASCII
            // Interleaving with zero widens each byte to 16 bits, so ASCII bytes can be compared
            // directly with code units.
            const __m128i low = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
            const __m128i high = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 8));
            if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(low, a), _mm_cmpeq_epi16(high, b))) != 0xFFFF) return false;
            p += 16;
            u += 16;
        }
        if (p == end || u == uEnd) break;
#endif
        const unsigned char c = *p;
        if (c < 0x80) {
            if (*u != c) return false;
            ++p;
            ++u;
            continue;
        }
        char32_t code;
        int more;
        if (c >= 0xF0) code = c & 0x07, more = 3;
        else if (c >= 0xE0) code = c & 0x0F, more = 2;
        else code = c & 0x1F, more = 1;
        // A sequence cut off by the end of the text counts as a mismatch, before its missing bytes
        // are read.
        if (end - p <= more) return false;
        for (int k = 1; k <= more; ++k) code = (code << 6) | (p[k] & 0x3F);
        p += more + 1;
        if (code >= 0x10000) {
            if (uEnd - u < 2 || u[0] != char16_t(0xD800 + ((code - 0x10000) >> 10)) ||
                u[1] != char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)))
                return false;
            u += 2;
        } else {
            if (*u != code) return false;
            ++u;
        }
    }
    // Both sides must be used up, so "ab" does not equal "abc".
    return p == end && u == uEnd;
}

}  // namespace velmora::xml

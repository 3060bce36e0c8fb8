#pragma once
// A script string's characters as the engine holds them, shared rather than copied, for
// bridges that read long strings piece by piece (the XML parser): on the fast path
// (EngineInternals.h) the engine's own string, else a copy of its UTF-16 units.
//
// The engine keeps a string whose characters all fit in a byte as one byte each, and its
// C API offers only UTF-16: asking for the units widens all of them into a new buffer.
// Where the start check found the engine's string layout as assumed (below), the bytes
// are read where the engine keeps them instead.

#include <jsc/jsc.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct OpaqueJSString;

namespace velmora::js {

struct EngineString {
    std::shared_ptr<OpaqueJSString> engine;
    std::shared_ptr<const std::u16string> copy;
    explicit operator bool() const { return engine || copy; }
};

// The characters of `value` (a string, or converted as the engine's ToString does).
EngineString engineString(JSCContext* ctx, JSCValue* value);

// The number of UTF-16 code units of an engine string.
size_t lengthOf(const EngineString& string);

// The UTF-16 code units of an engine string. An 8-bit string is widened (and the copy
// kept with the string) the first time.
std::u16string_view unitsOf(const EngineString& string);

// The string's characters from `start` for `length`, when they are one byte each and all
// ASCII (which are the bytes of their UTF-8 form); null otherwise, or where the layout
// is not known to hold.
const char* asciiBytesOf(const EngineString& string, size_t start, size_t length);

// For the start check: whether an engine string holds its string object right after its
// reference count, and that object its reference count, its length, a pointer to its
// characters and then its hash and flags, one of which marks one-byte characters, as
// tried on strings of known form. Nothing of this is declared by the library.
bool oneByteLayoutHolds();

}  // namespace velmora::js

namespace velmora::engine {

// Whether one-byte strings are read where the engine keeps them: on the fast path, when
// the start check found their layout as assumed. A layout that does not hold leaves the
// fast path on, reading their UTF-16 units instead. Defined with the start check.
bool oneByteStringsReadable();

}  // namespace velmora::engine

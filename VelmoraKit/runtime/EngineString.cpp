/*
 * Holds a script string either as a reference to the engine's own string or as a copied UTF-16
 * buffer, and reads it from whichever is set. engineString picks the form, and the readers look at
 * the copy first. asciiBytesOf reads the engine's memory directly through Engine and Impl, which
 * mirror its private layout, so it first asks oneByteStringsReadable; oneByteLayoutHolds is the
 * probe of that layout. The views and pointers handed out own nothing: the EngineString must
 * outlive them.
 */
#include "VelmoraKit/runtime/EngineString.h"

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/JSHelpers.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace velmora::js {

namespace {

// Where the engine keeps a string's characters (see oneByteLayoutHolds).
struct Impl {
    uint32_t referenceCount;
    uint32_t length;
    const void* data;
    uint32_t hashAndFlags;
};
struct Engine {
    uint32_t referenceCount;
    const Impl* impl;
    const unsigned short* units;  // set once they were asked for
};
constexpr uint32_t eightBitFlag = 1u << 2;

const Impl* implOf(const OpaqueJSString* string) { return reinterpret_cast<const Engine*>(string)->impl; }

// ORs all bytes together and tests the top bits once at the end. 20 bytes take two 8-byte words
// and four single bytes; an 0xE9 anywhere leaves a top bit set.
bool isASCII(const char* bytes, size_t length) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        // Copied because a piece may start at any offset, where the address need not be aligned
        // for a 64-bit read.
        std::memcpy(&word, bytes + i, 8);
        high |= word;
    }
    for (; i < length; ++i) high |= uint8_t(bytes[i]);
    return !(high & 0x8080808080808080ull);
}

}  // namespace

EngineString engineString(JSCContext* ctx, JSCValue* value) {
    if (!engine::internalsUsable()) return {nullptr, std::make_shared<const std::u16string>(stringUnits(value))};
    return {std::shared_ptr<OpaqueJSString>(JSValueToStringCopy(jscContextGetJSContext(ctx), jscValueGetJSValue(value), nullptr),
                                            [](OpaqueJSString* string) {
                                                // A shared_ptr made from a null pointer and a
                                                // deleter still calls the deleter, and a conversion
                                                // that throws yields null.
                                                if (string) JSStringRelease(string);
                                            }),
            nullptr};
}

size_t lengthOf(const EngineString& string) {
    if (string.copy) return string.copy->size();
    return string.engine ? JSStringGetLength(string.engine.get()) : 0;
}

std::u16string_view unitsOf(const EngineString& string) {
    if (string.copy) return *string.copy;
    if (!string.engine) return {};
    const size_t length = JSStringGetLength(string.engine.get());
    if (!length) return {};
    return {reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string.engine.get())), length};
}

// An ASCII string must be held in bytes and a string with a character past U+00FF in
// units, and their fields must say so where they are looked for; the units of the
// latter, which the engine keeps without copying, also tell where the fields are.
bool oneByteLayoutHolds() {
    static constexpr char narrow[] = "one byte per character";
    static constexpr char16_t wide[] = u"two bytes \u0100 per unit";
    const size_t narrowLength = sizeof(narrow) - 1, wideLength = std::size(wide) - 1;
    auto release = [](OpaqueJSString* string) { JSStringRelease(string); };
    std::unique_ptr<OpaqueJSString, decltype(release)> n(JSStringCreateWithUTF8CString(narrow), release);
    std::unique_ptr<OpaqueJSString, decltype(release)> w(
        JSStringCreateWithCharacters(reinterpret_cast<const unsigned short*>(wide), wideLength), release);
    if (!n || !w || JSStringGetLength(n.get()) != narrowLength || JSStringGetLength(w.get()) != wideLength) return false;
    // This call must come before the fields are read: it is what sets the units pointer compared
    // below.
    const unsigned short* units = JSStringGetCharactersPtr(w.get());
    const auto* wideEngine = reinterpret_cast<const Engine*>(w.get());
    if (!units || wideEngine->units != units || !wideEngine->impl) return false;
    const Impl& wideImpl = *wideEngine->impl;
    if (wideImpl.data != units || wideImpl.length != wideLength || (wideImpl.hashAndFlags & eightBitFlag)) return false;
    const Impl* narrowImpl = implOf(n.get());
    return narrowImpl && narrowImpl->length == narrowLength && (narrowImpl->hashAndFlags & eightBitFlag) &&
           narrowImpl->data && std::memcmp(narrowImpl->data, narrow, narrowLength) == 0;
}

const char* asciiBytesOf(const EngineString& string, size_t start, size_t length) {
    if (!string.engine || !engine::oneByteStringsReadable()) return nullptr;
    const Impl* impl = implOf(string.engine.get());
    if (!impl || !(impl->hashAndFlags & eightBitFlag) || impl->length != JSStringGetLength(string.engine.get()) ||
        start + length > impl->length)
        return nullptr;
    const char* bytes = static_cast<const char*>(impl->data) + start;
    // One-byte strings can also hold characters such as 0xE9, which takes two bytes in UTF-8. Only
    // the requested piece is tested, so such a character elsewhere does not matter.
    return isASCII(bytes, length) ? bytes : nullptr;
}

}  // namespace velmora::js

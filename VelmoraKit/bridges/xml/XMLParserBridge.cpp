#include "VelmoraKit/bridges/xml/XMLParserBridge.h"
#include "VelmoraKit/bridges/StrictText.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/RunScope.h"

// The library is built with DTD support (entities); its header declares the
// entity-expansion limits only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif


namespace velmora {

VELMORA_INSTALL_BRIDGE(XMLParserBridge)

void XMLParserBridge::declare(ClassBuilder<XMLParserBridge>& c) {
    c.constructor<&XMLParserBridge::make>({"text: string"})
        .property<&XMLParserBridge::getDidStartDocument, &XMLParserBridge::setDidStartDocument>("didStartDocument")
        .property<&XMLParserBridge::getDidEndDocument, &XMLParserBridge::setDidEndDocument>("didEndDocument")
        .property<&XMLParserBridge::getDidStartElement, &XMLParserBridge::setDidStartElement>("didStartElement")
        .property<&XMLParserBridge::getDidEndElement, &XMLParserBridge::setDidEndElement>("didEndElement")
        .property<&XMLParserBridge::getFoundCharacters, &XMLParserBridge::setFoundCharacters>("foundCharacters")
        .property<&XMLParserBridge::getParseErrorOccurred, &XMLParserBridge::setParseErrorOccurred>("parseErrorOccurred")
        .property<&XMLParserBridge::string, &XMLParserBridge::setString>("string")
        .method<&XMLParserBridge::parse>("parse");
}

namespace {

// The callbacks of every parser of a run, by parser: the run's scope owns them, so
// they go when the run is cleaned up at the latest.
struct XMLParserCallbacks {
    std::map<uint64_t, std::array<JSValueRef, XMLParserBridge::count>> byParser;
    void runDidEnd() { byParser.clear(); }
};

std::shared_ptr<XMLParserCallbacks> callbacksOfRun() {
    JSCContext* ctx = jsc_context_get_current();
    auto scope = ctx ? RunScope::of(ctx) : nullptr;
    return scope ? scope->state<XMLParserCallbacks>() : nullptr;
}

uint64_t nextParserId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}


JSValueRef stringFrom(JSCContext* ctx, std::string_view text) {
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSValueRef value = js::adopt(jsc_value_new_string_from_bytes(ctx, bytes));
    g_bytes_unref(bytes);
    return value;
}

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
size_t toUTF8(const char16_t* units, size_t length, char* out, bool& ascii) {
    const char16_t* p = units;
    const char16_t* end = units + length;
    char* o = out;
    while (p < end) {
#ifdef __SSE2__
        __m128i bytes;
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
        if (isHighSurrogate(char16_t(u)) && p < end && isLowSurrogate(*p)) c = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (u >= 0xD800 && u <= 0xDFFF) c = 0xFFFD;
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

// The number of UTF-16 code units the well-formed UTF-8 `text` stands for: one per
// character, two for those past U+FFFF (the ones with a four-byte sequence).
size_t utf16Length(std::string_view text) {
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
    return p == end && u == uEnd;
}

// Calling a script function through the engine's API costs far more than a call
// inside the script, and so does every string the engine makes from native text.
// Events therefore travel in batches to this function, which calls the callbacks from
// within the script, and as little text as possible travels with them:
// - `records` holds the events as integers, each a kind followed by its fields;
// - a name (of an element or attribute) is sent once per parse, as a "name" record
//   the function adds to `names`, and events then give its index there;
// - the document is parsed in slices of the script's string, each a substring of it;
//   text that stands in the document as it is reported (no entity, no line end to
//   normalise) is a range of the slice just parsed (`current`, from `currentStart` in
//   the document) or of the one before (`previous`), and becomes a substring of it.
//   Other text (entities, attribute values, messages) comes in `literal`, one string
//   per batch, as ranges with the start inverted (~start, negative);
// - a text that goes on in the next batch is kept in `state.text` meanwhile.
// Ranges count UTF-16 code units, as the script's strings do.
// The callbacks arrive as an array the parser keeps current while the parse runs, so a
// callback that assigns another takes effect at the next event. A callback that throws
// is reported like any uncaught exception, and the parse goes on with the next event
// (the exception handler sits outside the loop so the loop itself stays fast).
enum Record : int32_t {
    startTag,                // name
    startTagWithAttributes,  // name, count, then per attribute its name and its value's range in `literal`
    endTag,                  // name
    characters,              // count, then each piece's range
    newName,                 // its range in `literal`
    startDocument,
    endDocument,
    parseError,              // the message's range in `literal`
    charactersGoOn,          // as characters, for a text the next batch completes
};
constexpr const char* kDispatchSource = R"JS((function(cbs, previous, previousStart, current, currentStart, literal, records, n, names, state) {
  // The text node being put together: in `state` only from one batch to the next.
  let text = state.text;
  let i = 0;
  while (i < n) {
    try {
      while (i < n) {
        const kind = records[i];
        if (kind === 3 || kind === 8) {
          const pieces = records[i + 1];
          const f = cbs[2];
          i += 2;
          if (typeof f !== 'function') {
            // No script runs before the text is complete, so none can assign a
            // callback that would read it.
            i += 2 * pieces;
            text = '';
            continue;
          }
          for (let k = 0; k < pieces; k++, i += 2) {
            const start = records[i], end = records[i + 1];
            const part = start >= currentStart ? current.substring(start - currentStart, end - currentStart)
                : start >= 0 ? previous.substring(start - previousStart, end - previousStart) : literal.substring(~start, end);
            text = text === '' ? part : text + part;
          }
          if (kind === 8) continue;
          const complete = text;
          text = '';
          f(complete);
        } else if (kind === 0) {
          const f = cbs[0];
          const name = names[records[i + 1]];
          i += 2;
          if (typeof f === 'function') f(name, {});
        } else if (kind === 2) {
          const f = cbs[1];
          const name = names[records[i + 1]];
          i += 2;
          if (typeof f === 'function') f(name);
        } else if (kind === 1) {
          const f = cbs[0];
          const name = names[records[i + 1]];
          const count = records[i + 2];
          i += 3;
          if (typeof f !== 'function') {
            i += 3 * count;
            continue;
          }
          const attributes = {};
          for (let k = 0; k < count; k++, i += 3) {
            const key = names[records[i]];
            const value = literal.substring(records[i + 1], records[i + 2]);
            if (key === '__proto__')
              Object.defineProperty(attributes, '__proto__', {value: value, enumerable: true, writable: true, configurable: true});
            else attributes[key] = value;
          }
          f(name, attributes);
        } else if (kind === 4) {
          names.push(literal.substring(records[i + 1], records[i + 2]));
          i += 3;
        } else if (kind === 7) {
          const f = cbs[3];
          const message = literal.substring(records[i + 1], records[i + 2]);
          i += 3;
          if (typeof f === 'function') f(message);
        } else {
          const f = cbs[kind === 5 ? 4 : 5];
          i++;
          if (typeof f === 'function') f();
        }
      }
    } catch (e) { _velmora_reportException(e) }
  }
  state.text = text;
}))JS";

// A substring of the script's string, made by the script engine so that it shares the
// string's characters.
constexpr const char* kSliceSource = "(function(s, start, end) { return s.substring(start, end) })";

// The integers of a batch's events, appended without a vector's checks per value.
class RecordBuffer {
public:
    void add(std::initializer_list<int32_t> values) {
        int32_t* out = room(values.size());
        for (const int32_t value : values) *out++ = value;
        size_ += values.size();
    }
    const int32_t* data() const { return buffer_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

private:
    int32_t* room(size_t count) {
        if (size_ + count > capacity_) grow(size_ + count);
        return buffer_.get() + size_;
    }
    // Grown without clearing the new room, which is written before it is read.
    void grow(size_t needed) {
        const size_t capacity = std::max(2 * capacity_, needed + 4096);
        std::unique_ptr<int32_t[]> buffer(new int32_t[capacity]);
        if (size_) std::memcpy(buffer.get(), buffer_.get(), size_ * sizeof(int32_t));
        buffer_ = std::move(buffer);
        capacity_ = capacity;
    }
    std::unique_ptr<int32_t[]> buffer_;
    size_t size_ = 0, capacity_ = 0;
};

// The names met in a document, each with its index: a small open-addressing table
// whose lookup hashes the name while finding its end, as names come from expat as
// C strings and repeat all the time.
class NameTable {
public:
    // The name's index; `added` tells whether it is new.
    int32_t find(const char* name, std::string_view& text, bool& added) {
        // A rotate and an exclusive or per byte, mixed once at the end: names are
        // short, and a multiplication per byte made this a long chain of them.
        uint32_t hash = 0;
        const char* p = name;
        for (; *p; ++p) hash = ((hash << 5) | (hash >> 27)) ^ uint8_t(*p);
        text = std::string_view(name, size_t(p - name));
        hash = (hash ^ uint32_t(text.size())) * 0x9E3779B1u;
        hash ^= hash >> 16;
        if (2 * (count_ + 1) > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.index < 0) {
                slot = {hash, int32_t(names_.size())};
                names_.emplace_back(text);
                ++count_;
                added = true;
                return slot.index;
            }
            if (slot.hash == hash && sameName(names_[size_t(slot.index)], text)) {
                added = false;
                return slot.index;
            }
        }
    }

private:
    // Names are short: compared here rather than by a library call.
    static bool sameName(const std::string& name, std::string_view text) {
        if (name.size() != text.size()) return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (name[i] != text[i]) return false;
        return true;
    }
    struct Slot {
        uint32_t hash = 0;
        int32_t index = -1;
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(64, 2 * old.size()), Slot());
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index < 0) continue;
            size_t at = slot.hash & mask;
            while (slots_[at].index >= 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }
    std::vector<Slot> slots_;
    std::vector<std::string> names_;
    size_t count_ = 0;
};

using EngineString = std::shared_ptr<OpaqueJSString>;

EngineString engineString(JSCContext* ctx, JSCValue* value) {
    return EngineString(JSValueToStringCopy(jscContextGetJSContext(ctx), jscValueGetJSValue(value), nullptr),
                        [](OpaqueJSString* string) {
                            if (string) JSStringRelease(string);
                        });
}

// The UTF-16 code units of an engine string. An 8-bit string is widened (and the copy
// kept with the string) the first time.
std::u16string_view unitsOf(const EngineString& string) {
    if (!string) return {};
    const size_t length = JSStringGetLength(string.get());
    if (!length) return {};
    return {reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(string.get())), length};
}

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
    static const char* ascii(const EngineString& string, size_t start, size_t length) {
        static const bool usable = probe();
        if (!usable || !string) return nullptr;
        const Impl* impl = implOf(string.get());
        if (!impl || !(impl->hashAndFlags & eightBitFlag) || impl->length != JSStringGetLength(string.get()) ||
            start + length > impl->length)
            return nullptr;
        const char* bytes = static_cast<const char*>(impl->data) + start;
        return isASCII(bytes, length) ? bytes : nullptr;
    }

private:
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
    static constexpr uint32_t eightBitFlag = 1u << 2;

    static const Impl* implOf(const OpaqueJSString* string) { return reinterpret_cast<const Engine*>(string)->impl; }

    static bool isASCII(const char* bytes, size_t length) {
        uint64_t high = 0;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            high |= word;
        }
        for (; i < length; ++i) high |= uint8_t(bytes[i]);
        return !(high & 0x8080808080808080ull);
    }

    // An ASCII string must be held in bytes and a string with a character past U+00FF in
    // units, and their fields must say so where they are looked for; the units of the
    // latter, which the engine keeps without copying, also tell where the fields are.
    static bool probe() {
        static constexpr char narrow[] = "one byte per character";
        static constexpr char16_t wide[] = u"two bytes \u0100 per unit";
        const size_t narrowLength = sizeof(narrow) - 1, wideLength = std::size(wide) - 1;
        std::unique_ptr<OpaqueJSString, decltype(&JSStringRelease)> n(JSStringCreateWithUTF8CString(narrow), &JSStringRelease);
        std::unique_ptr<OpaqueJSString, decltype(&JSStringRelease)> w(
            JSStringCreateWithCharacters(reinterpret_cast<const unsigned short*>(wide), wideLength), &JSStringRelease);
        if (!n || !w || JSStringGetLength(n.get()) != narrowLength || JSStringGetLength(w.get()) != wideLength) return false;
        const unsigned short* units = JSStringGetCharactersPtr(w.get());
        const auto* wideEngine = reinterpret_cast<const Engine*>(w.get());
        if (!units || wideEngine->units != units || !wideEngine->impl) return false;
        const Impl& wideImpl = *wideEngine->impl;
        if (wideImpl.data != units || wideImpl.length != wideLength || (wideImpl.hashAndFlags & eightBitFlag)) return false;
        const Impl* narrowImpl = implOf(n.get());
        return narrowImpl && narrowImpl->length == narrowLength && (narrowImpl->hashAndFlags & eightBitFlag) &&
               narrowImpl->data && std::memcmp(narrowImpl->data, narrow, narrowLength) == 0;
    }
};

// A part of the document: where it starts in the script's string and in its UTF-8
// form, and its characters as the thread that parses it reads them. The main thread
// fills it in before handing it over; after that only the parsing thread writes to it
// (the cursors), until the main thread gets it back for the next slice.
struct Slice {
    // Its UTF-16 units, unless its ASCII bytes are read where the engine keeps them.
    std::u16string_view units;
    size_t start = 0, length = 0;
    size_t byteStart = 0, byteEnd = 0;
    bool ascii = true;
    bool last = false;
    // The script has it as a substring, so its text can go as ranges of it.
    bool inScript = false;
    const char* bytes = nullptr;  // its UTF-8 form, while it is parsed or the previous slice
    // Where the last offset asked for inside it was, in UTF-8 bytes and units.
    size_t byteCursor = 0, unitCursor = 0;
};

// The events of one slice (and of the document's start or end) for the script, and
// the text they take from `literal`.
struct Batch {
    RecordBuffer records;
    std::string literal;
    size_t literalUnits = 0;
    // Whether this is the parse's last batch, and then whether the document was well-formed.
    bool final = false;
    bool parsed = false;

    void clear() {
        records.clear();
        literal.clear();
        literalUnits = 0;
        final = parsed = false;
    }
};

// Expat and its handlers: turns slices of the document into batches of records. It
// reads only bytes and units it is handed and its own buffers, never the engine, so
// it may run on a thread of its own.
class EventRecorder {
public:
    // Without any callback no script code runs during the parse, so none can be
    // assigned: the events need not be collected at all.
    EventRecorder(bool recording, size_t documentLength)
        : parser_(XML_ParserCreate("UTF-8"), &XML_ParserFree), recording_(recording), documentLength_(documentLength) {
        XML_Parser p = parser_.get();
        if (!p) return;
        XML_SetUserData(p, this);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        // Expansion past 100 times the input, once 1 MB came out of entities, is a bomb.
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1 << 20);
        if (recording_) {
            XML_SetElementHandler(p, &EventRecorder::onStart, &EventRecorder::onEnd);
            XML_SetCharacterDataHandler(p, &EventRecorder::onCharacters);
            XML_SetCdataSectionHandler(p, &EventRecorder::onCdataStart, &EventRecorder::onCdataEnd);
        }
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    bool usable() const { return parser_ != nullptr; }

    // Parses `slice`, the one after the slice parsed before (which must still be
    // readable), and puts its events into `batch`. The batch is final when the
    // document ended or proved malformed.
    void parse(Slice& slice, Batch& batch) {
        batch_ = &batch;
        previous_ = current_;
        current_ = &slice;
        if (first_) {
            first_ = false;
            if (documentLength_) record(startDocument);
        }
        XML_Parser p = parser_.get();
        inputKnown_ = false;
        const XML_Status status = XML_Parse(p, slice.bytes, int(slice.byteEnd - slice.byteStart), slice.last);
        if (status == XML_STATUS_OK && !slice.last) {
            // A text still running goes now as far as it came, before its slices are
            // gone, and is completed by a later batch.
            if (!pending_.empty()) {
                writeCharacters(charactersGoOn);
                textGoesOn_ = true;
            }
            batch_ = nullptr;
            return;
        }
        flushCharacters();
        batch.final = true;
        batch.parsed = status == XML_STATUS_OK;
        if (status != XML_STATUS_OK) {
            if (recording_) {
                const std::string message = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " (line " +
                                            std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                                            std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ")";
                const auto [start, end] = addLiteral(message);
                batch.records.add({parseError, start, end});
            }
        } else {
            record(endDocument);
        }
        batch_ = nullptr;
    }

private:
    static EventRecorder& of(void* data) { return *static_cast<EventRecorder*>(data); }

    void record(Record kind) {
        if (recording_) batch_->records.add({kind});
    }

    // Appends text to this batch's literal string; its range there in UTF-16 units.
    std::pair<int32_t, int32_t> addLiteral(std::string_view text) {
        const size_t start = batch_->literalUnits;
        batch_->literal += text;
        batch_->literalUnits += utf16Length(text);
        return {int32_t(start), int32_t(batch_->literalUnits)};
    }

    // The index of a name in the script's list of names, sending it the first time.
    int32_t nameIndex(const char* name) {
        std::string_view text;
        bool added = false;
        const int32_t index = names_.find(name, text, added);
        if (added) {
            const auto [start, end] = addLiteral(text);
            batch_->records.add({newName, start, end});
        }
        return index;
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = of(data);
        self.flushCharacters();
        const int32_t index = self.nameIndex(name);
        // The end tag's name is the start tag's: kept here, it needs no lookup.
        self.open_.push_back(index);
        RecordBuffer& records = self.batch_->records;
        if (!attributes || !attributes[0]) {
            records.add({startTag, index});
            return;
        }
        // Names first: a new one adds its own record, which must come before this one.
        self.attributeNames_.clear();
        for (const XML_Char** a = attributes; a[0]; a += 2) self.attributeNames_.push_back(self.nameIndex(a[0]));
        records.add({startTagWithAttributes, index, int32_t(self.attributeNames_.size())});
        size_t k = 0;
        for (const XML_Char** a = attributes; a[0]; a += 2, ++k) {
            const auto [start, end] = self.addLiteral(a[1]);
            records.add({self.attributeNames_[k], start, end});
        }
    }

    static void onEnd(void* data, const XML_Char* name) {
        auto& self = of(data);
        self.flushCharacters();
        int32_t index;
        if (!self.open_.empty()) {
            index = self.open_.back();
            self.open_.pop_back();
        } else {
            index = self.nameIndex(name);
        }
        self.batch_->records.add({endTag, index});
    }

    // Character data arrives in pieces (each line, each entity); the run of one text
    // node is handed over in one call, whatever the slices and batches.
    static void onCharacters(void* data, const XML_Char* text, int length) {
        auto& self = of(data);
        if (self.inCdata_) return;  // CDATA sections reach no callback
        self.addCharacters(std::string_view(text, size_t(length)));
    }
    static void onCdataStart(void* data) {
        auto& self = of(data);
        self.flushCharacters();
        self.inCdata_ = true;
    }
    static void onCdataEnd(void* data) { of(data).inCdata_ = false; }

    // Where the piece stands in the document when it lies in expat's copy of the
    // document's bytes, which it hands over as they are whenever it has nothing to
    // replace (no entity, no line end to normalise); -1 otherwise. Expat's buffer does
    // not move while one slice is parsed, so it is asked where it is once per slice.
    int64_t inputOffset(std::string_view piece) {
        if (!inputKnown_) {
            inputKnown_ = true;
            int offset = 0, size = 0;
            const char* context = XML_GetInputContext(parser_.get(), &offset, &size);
            const XML_Index at = XML_GetCurrentByteIndex(parser_.get());
            inputStart_ = inputEnd_ = 0;
            if (context && at >= offset && offset >= 0 && size >= 0) {
                inputStart_ = reinterpret_cast<uintptr_t>(context);
                inputEnd_ = inputStart_ + size_t(size);
                inputIndex_ = int64_t(at) - offset;
            }
        }
        const auto address = reinterpret_cast<uintptr_t>(piece.data());
        if (address < inputStart_ || address > inputEnd_ || piece.size() > inputEnd_ - address) return -1;
        return inputIndex_ + int64_t(address - inputStart_);
    }

    // Mostly a line end of one byte: compared here rather than by a library call.
    static bool sameBytes(std::string_view piece, const char* bytes) {
        if (piece.size() == 1) return piece[0] == *bytes;
        return std::memcmp(piece.data(), bytes, piece.size()) == 0;
    }

    void addCharacters(std::string_view piece) {
        // Where expat read this piece in the document. Text from an entity, or a line
        // end it normalised, differs from what stands there; text that is the very
        // characters there is a range of a slice the script has. (Inside an entity's
        // replacement text expat reports no position of its own: the count is 0.)
        // A piece in expat's input buffer is those characters; another (a line end, an
        // entity's text) is compared with what stands where expat read it.
        XML_Index at = inputOffset(piece);
        const bool inInput = at >= 0;
        if (!inInput) {
            at = XML_GetCurrentByteIndex(parser_.get());
            if (XML_GetCurrentByteCount(parser_.get()) != int64_t(piece.size())) at = -1;
        }
        if (at >= 0 && !piece.empty()) {
            for (Slice* slice : {current_, previous_}) {
                size_t start = 0, end = 0;
                if (!slice || !slice->inScript || size_t(at) < slice->byteStart ||
                    size_t(at) + piece.size() > slice->byteEnd)
                    continue;
                if (slice->ascii) {
                    // One unit per byte: the piece is the document's text if it is the
                    // same bytes.
                    if (!inInput && !sameBytes(piece, slice->bytes + (size_t(at) - slice->byteStart))) break;
                    start = slice->start + (size_t(at) - slice->byteStart);
                    end = start + piece.size();
                } else if (!unitAt(*slice, size_t(at), start) || !unitAt(*slice, size_t(at) + piece.size(), end) ||
                           !sameText(piece, slice->units.data() + (start - slice->start), end - start)) {
                    break;
                }
                // Ranges of the same slice that meet are one.
                if (!pending_.empty() && pending_.back().start >= 0 && size_t(pending_.back().end) == start &&
                    size_t(pending_.back().start) >= slice->start)
                    pending_.back().end = int32_t(end);
                else pending_.push_back({int32_t(start), int32_t(end)});
                return;
            }
        }
        const auto kept = int32_t(pendingText_.size());
        pendingText_ += piece;
        pending_.push_back({~kept, int32_t(pendingText_.size())});
    }

    // The offset in the script's string of the character at byte `byte` of the UTF-8
    // form of `slice`, which holds it; false for one inside a character.
    static bool unitAt(Slice& slice, size_t byte, size_t& unit) {
        if (slice.ascii) {
            unit = slice.start + (byte - slice.byteStart);
            return true;
        }
        byte -= slice.byteStart;
        if (byte < slice.byteCursor) slice.byteCursor = slice.unitCursor = 0;
        const char16_t* u = slice.units.data() + slice.unitCursor;
        const char16_t* end = slice.units.data() + slice.units.size();
        size_t at = slice.byteCursor;
        while (at < byte && u < end) {
#ifdef __SSE2__
            __m128i bytes;
            if (byte - at >= 16 && end - u >= 16 && asciiBlock(u, bytes)) {
                at += 16;
                u += 16;
                continue;
            }
#endif
            const auto [b, n] = utf8Length(u);
            at += b;
            u += n;
        }
        slice.byteCursor = at;
        slice.unitCursor = size_t(u - slice.units.data());
        if (at != byte) return false;
        unit = slice.start + slice.unitCursor;
        return true;
    }

    // Writes the pending text's pieces as a record of `kind`.
    void writeCharacters(Record kind) {
        RecordBuffer& records = batch_->records;
        records.add({kind, int32_t(pending_.size())});
        for (const auto& piece : pending_) {
            if (piece.start >= 0) {
                records.add({piece.start, piece.end});
                continue;
            }
            const auto [start, end] =
                addLiteral(std::string_view(pendingText_).substr(size_t(~piece.start), size_t(piece.end - ~piece.start)));
            records.add({~start, end});
        }
        pending_.clear();
        pendingText_.clear();
    }

    void flushCharacters() {
        if (!pending_.empty() || textGoesOn_) writeCharacters(characters);
        textGoesOn_ = false;
    }

    struct Piece {
        int32_t start, end;
    };

    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser_;
    bool recording_;
    size_t documentLength_;
    bool first_ = true;
    bool inCdata_ = false;
    // Expat's input buffer while a slice is parsed, and the document offset of its start.
    bool inputKnown_ = false;
    uintptr_t inputStart_ = 0, inputEnd_ = 0;
    int64_t inputIndex_ = 0;
    Slice* previous_ = nullptr;
    Slice* current_ = nullptr;
    Batch* batch_ = nullptr;
    // The text node being collected: its pieces, those not in the document kept in
    // pendingText_ (their start inverted) until they are written.
    std::vector<Piece> pending_;
    std::string pendingText_;
    // A part of the text node went with an earlier batch.
    bool textGoesOn_ = false;
    // The names sent so far, by their index in the script's list.
    NameTable names_;
    std::vector<int32_t> open_;
    std::vector<int32_t> attributeNames_;
};

// One parse: expat's events, collected in order and handed to the script in batches.
//
// A document of more than one slice, whose events go to the script, is parsed on a
// thread of its own while this one hands the batches already parsed to the script:
// the parse then takes about as long as the longer of the two, not their sum. The
// parsing thread only reads the characters of slices this thread prepared (and keeps
// alive, with the strings they are in, until it is done with them) and writes batches
// this thread gives it; the queues between them are short, so little memory is held,
// and the parse ahead is never seen by the script, which gets each batch in order.
class ParseRun {
public:
    // `source` is the script's string whose characters `text` holds, or null to make
    // it again when needed.
    ParseRun(JSCContext* ctx, JSCValue* callbacks, bool anyCallback, EngineString text, JSValueRef source)
        : ctx_(ctx), callbacks_(callbacks), text_(std::move(text)), source_(std::move(source)), recording_(anyCallback),
          length_(text_ ? JSStringGetLength(text_.get()) : 0), recorder_(recording_, length_) {}

    bool run() {
        if (!recorder_.usable()) return false;
        // Without callbacks nothing goes to the script, and a document of fewer slices
        // is parsed sooner here: the thread's start and the hand-overs between the two
        // threads cost more than the script's share they take off this one.
        if (recording_ && length_ > slicesForAThread * sliceLength) {
            Pipeline pipeline(*this);
            if (pipeline.start()) return runOnWorker(pipeline);
        }
        Batch batch;
        for (size_t index = 0;; ++index) {
            batch.clear();
            recorder_.parse(prepare(index), batch);
            dispatch(batch, index);
            if (index > 0) release(index - 1);
            if (batch.final) return batch.parsed;
        }
    }

private:
    // In slices, each read from the engine and turned into UTF-8 as it is parsed: the
    // script sees the events of each slice before the next is parsed, the batches
    // stay small, and no copy of the whole document is made.
    static constexpr size_t sliceLength = size_t(1) << 16;
    static constexpr size_t slicesForAThread = 16;
    // Slices prepared ahead of the batch the script gets next, and batches the parsing
    // thread may fill ahead of the script: enough for the parsing thread to go on
    // while a callback (or the engine's garbage collection) holds this thread for a
    // few milliseconds. A batch of a slice is some tens of kilobytes, and a slice
    // mostly holds no copy of its characters.
    static constexpr size_t slicesAhead = 32;
    static constexpr size_t batchesInFlight = 32;
    // Slices with a UTF-8 form of their own (up to three bytes a unit) are held
    // ahead in smaller numbers.
    static constexpr size_t convertedAhead = 6;
    // Room for the slices the script's next batch needs (it and the one before) and
    // those prepared ahead.
    static constexpr size_t ringSize = slicesAhead + 2;

    // A slice and what keeps its characters where they are while it is parsed and
    // while the script may still get ranges of it.
    struct SliceHold {
        Slice slice;
        JSValueRef value;  // the substring, when events are recorded
        EngineString string;
        std::string utf8;  // the UTF-8 form made here, unless the engine's bytes are read
    };

    SliceHold& hold(size_t index) { return ring_[index % ringSize]; }

    // Lets go of what kept the slice's characters; its buffer waits for a later slice.
    void release(size_t index) {
        SliceHold& h = hold(index);
        h.value = {};
        h.string = {};
        h.slice = Slice();
        if (!h.utf8.empty()) {
            spareBuffers_.push_back(std::move(h.utf8));
            h.utf8 = std::string();
            --convertedHeld_;
        }
    }

    // The slice after those prepared so far, ready to be parsed.
    Slice& prepare(size_t index) {
        SliceHold& h = hold(index);
        release(index);
        Slice& slice = h.slice;
        slice.start = offset_;
        slice.length = std::min(sliceLength, length_ - offset_);
        readCharacters(h);
        size_t byteLength = slice.length;
        if (!slice.bytes) {
            // A surrogate pair stays whole: a high surrogate at the end (the string is
            // well-formed, so another unit follows) starts the next slice instead.
            if (offset_ + slice.units.size() < length_ && isHighSurrogate(slice.units.back())) slice.units.remove_suffix(1);
            slice.length = slice.units.size();
            slice.ascii = true;
            if (!spareBuffers_.empty()) {
                h.utf8 = std::move(spareBuffers_.back());
                spareBuffers_.pop_back();
            } else {
                h.utf8.resize(3 * sliceLength);
            }
            ++convertedHeld_;
            byteLength = toUTF8(slice.units.data(), slice.units.size(), h.utf8.data(), slice.ascii);
            slice.bytes = h.utf8.data();
        }
        slice.last = offset_ + slice.length == length_;
        slice.byteStart = byteOffset_;
        slice.byteEnd = byteOffset_ + byteLength;
        offset_ += slice.length;
        byteOffset_ += byteLength;
        return slice;
    }

    void readCharacters(SliceHold& h) {
        Slice& slice = h.slice;
        const size_t start = slice.start, length = slice.length;
        if (!length) return;
        // ASCII held in bytes is its own UTF-8 form: expat reads it in place.
        slice.bytes = OneByteCharacters::ascii(text_, start, length);
        if (!recording_ && !source_) {
            // Nothing goes to the script: the characters are read from the text itself.
            if (!slice.bytes) slice.units = unitsOf(text_).substr(start, length);
            return;
        }
        if (!sliceFunction_) {
            sliceFunction_ = js::runtimeFunction(ctx_, "_velmora_xmlSlice", kSliceSource);
            if (!source_) {
                // The script let go of its string: made again, once, from the text.
                const std::u16string_view units = unitsOf(text_);
                std::string utf8(3 * units.size(), '\0');
                bool ascii = true;
                utf8.resize(toUTF8(units.data(), units.size(), utf8.data(), ascii));
                source_ = stringFrom(ctx_, utf8);
            }
        }
        h.value = js::adopt(jsc_value_function_call(sliceFunction_.get(), JSC_TYPE_VALUE, source_.get(), G_TYPE_DOUBLE,
                                                    double(start), G_TYPE_DOUBLE, double(start + length), G_TYPE_NONE));
        if (h.value && !jsc_value_is_string(h.value.get())) h.value = {};
        slice.inScript = bool(h.value);
        // The substring has the text's characters, which are already at hand.
        if (slice.bytes) return;
        if (h.value) {
            h.string = engineString(ctx_, h.value.get());
            slice.units = unitsOf(h.string);
        }
        if (slice.units.size() != length) {
            // Not the substring after all (the engine failed): read from the text, and
            // no range of this slice goes to the script.
            h.value = {};
            h.string = {};
            slice.inScript = false;
            slice.units = unitsOf(text_).substr(start, length);
        }
    }

    // The queues between this thread and the parsing one, and the parsing thread,
    // which is stopped and joined before they go, whatever ends the parse.
    class Pipeline {
    public:
        explicit Pipeline(ParseRun& run) : run_(run) {
            for (Batch& batch : batches_) free_.push_back(&batch);
        }
        ~Pipeline() {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            toWorker_.notify_one();
            if (thread_.joinable()) thread_.join();
        }
        // False when no thread could be started: the parse then runs here.
        bool start() {
            try {
                thread_ = std::thread([this] { work(); });
                return true;
            } catch (const std::system_error&) {
                return false;
            }
        }

        // Slices up to `count` may be parsed.
        void prepared(size_t count) {
            bool wake;
            {
                std::lock_guard lock(mutex_);
                prepared_ = count;
                wake = workerWaiting_ && workerMayGo();
            }
            if (wake) toWorker_.notify_one();
        }
        // The next batch; `nearTheEnd` when the document has few slices left.
        Batch& next(bool nearTheEnd) {
            std::unique_lock lock(mutex_);
            if (ready_.empty()) {
                // Woken once a few batches are there rather than at each one: every
                // wake-up costs both threads a system call. The last batch, or a
                // parsing thread that is held up, wakes it at once; near the end, so
                // does each batch, or the script would get the last few only once
                // the parse is over.
                mainWants_ = nearTheEnd ? 1 : wakeAfter;
                mainWaiting_ = true;
                toMain_.wait(lock, [&] { return mainMayGo(); });
                mainWaiting_ = false;
            }
            Batch& batch = *ready_.front();
            ready_.pop_front();
            return batch;
        }
        void done(Batch& batch) {
            batch.clear();
            bool wake;
            {
                std::lock_guard lock(mutex_);
                free_.push_back(&batch);
                wake = workerWaiting_ && workerMayGo();
            }
            if (wake) toWorker_.notify_one();
        }

        // A thread held up goes on once this many batches are there for it.
        static constexpr size_t wakeAfter = 4;

    private:
        bool mainMayGo() const {
            return !ready_.empty() && (ready_.size() >= mainWants_ || ready_.back()->final || workerWaiting_);
        }
        bool workerMayGo() const { return stop_ || (prepared_ > workerIndex_ && free_.size() >= workerWants_); }

        // On the parsing thread: each slice in turn into a free batch, until the last.
        void work() {
            for (size_t index = 0;; ++index) {
                Batch* batch;
                {
                    std::unique_lock lock(mutex_);
                    workerIndex_ = index;
                    workerWants_ = 1;
                    if (!workerMayGo()) {
                        workerWants_ = wakeAfter;
                        workerWaiting_ = true;
                        // The main thread must not wait for batches that cannot come.
                        if (mainWaiting_) toMain_.notify_one();
                        toWorker_.wait(lock, [&] { return workerMayGo(); });
                        workerWaiting_ = false;
                    }
                    if (stop_) return;
                    batch = free_.back();
                    free_.pop_back();
                }
                run_.recorder_.parse(run_.hold(index).slice, *batch);
                const bool final = batch->final;
                bool wake;
                {
                    std::lock_guard lock(mutex_);
                    ready_.push_back(batch);
                    wake = mainWaiting_ && mainMayGo();
                }
                if (wake) toMain_.notify_one();
                if (final) return;
            }
        }

        ParseRun& run_;
        std::array<Batch, batchesInFlight> batches_;
        std::mutex mutex_;
        std::condition_variable toWorker_, toMain_;
        size_t prepared_ = 0;
        bool stop_ = false;
        // Who waits, and for what.
        bool mainWaiting_ = false, workerWaiting_ = false;
        size_t workerIndex_ = 0, workerWants_ = 1, mainWants_ = 1;
        std::vector<Batch*> free_;
        std::deque<Batch*> ready_;
        std::thread thread_;
    };

    bool runOnWorker(Pipeline& pipeline) {
        size_t prepared = 0;
        bool preparedAll = false;
        for (size_t index = 0;; ++index) {
            // Slices ahead for the parsing thread; this batch's slice and the next are
            // always among them, so it can go on whatever the slices hold.
            const auto wanted = [&] {
                return !preparedAll && prepared < index + 1 + slicesAhead &&
                       (prepared < index + 2 || convertedHeld_ < convertedAhead);
            };
            if (wanted()) {
                while (wanted()) {
                    preparedAll = prepare(prepared++).last;
                    // The parsing thread begins as soon as it has a slice.
                    if (prepared == 1) pipeline.prepared(prepared);
                }
                pipeline.prepared(prepared);
            }
            Batch& batch = pipeline.next(length_ - hold(index).slice.start <= 2 * Pipeline::wakeAfter * sliceLength);
            dispatch(batch, index);
            // The parsing thread is past the slice before this batch's: its ranges went
            // to the script with this batch at the latest.
            if (index > 0) release(index - 1);
            if (batch.final) return batch.parsed;
            pipeline.done(batch);
        }
    }

    // Hands the batch of slice `index` to the script.
    void dispatch(Batch& batch, size_t index) {
        if (batch.records.empty()) return;
        if (!dispatcher_) {
            dispatcher_ = js::runtimeFunction(ctx_, "_velmora_xmlDispatch", kDispatchSource);
            namesList_ = js::adopt(jsc_value_new_array(ctx_, G_TYPE_NONE));
            state_ = js::adopt(jsc_value_new_object(ctx_, nullptr, nullptr));
            JSValueRef empty = js::string(ctx_, "");
            jsc_value_object_set_property(state_.get(), "text", empty.get());
        }
        const RecordBuffer& records = batch.records;
        if (!recordsArray_ || records.size() > recordsCapacity_) {
            // As large as the batches need, grown in steps: a small document's parse
            // does not pay for clearing room for a large one.
            recordsCapacity_ = std::max({records.size(), 2 * recordsCapacity_, size_t(1) << 10});
            recordsArray_ = js::adopt(jsc_value_new_typed_array(ctx_, JSC_TYPED_ARRAY_INT32, recordsCapacity_));
        }
        std::memcpy(jsc_value_typed_array_get_data(recordsArray_.get(), nullptr), records.data(),
                    records.size() * sizeof(int32_t));
        JSValueRef literal = stringFrom(ctx_, batch.literal);
        JSValueRef n = js::number(ctx_, double(records.size()));
        JSValueRef undefined = js::undefined(ctx_);
        const SliceHold& current = hold(index);
        const SliceHold* previous = index > 0 ? &hold(index - 1) : nullptr;
        JSValueRef previousStart = js::number(ctx_, previous ? double(previous->slice.start) : 0.0);
        JSValueRef currentStart = js::number(ctx_, double(current.slice.start));
        JSCValue* arguments[] = {callbacks_,
                                 previous && previous->value ? previous->value.get() : undefined.get(),
                                 previousStart.get(),
                                 current.value ? current.value.get() : undefined.get(),
                                 currentStart.get(),
                                 literal.get(),
                                 recordsArray_.get(),
                                 n.get(),
                                 namesList_.get(),
                                 state_.get()};
        js::adopt(jsc_value_function_callv(dispatcher_.get(), G_N_ELEMENTS(arguments), arguments));
    }

    JSCContext* ctx_;
    JSCValue* callbacks_;
    EngineString text_;
    JSValueRef source_;
    bool recording_;
    size_t length_;
    JSValueRef sliceFunction_;
    std::array<SliceHold, ringSize> ring_;
    std::vector<std::string> spareBuffers_;
    size_t convertedHeld_ = 0;
    size_t offset_ = 0, byteOffset_ = 0;
    // Used by one thread at a time: the parsing thread while there is one.
    EventRecorder recorder_;

    JSValueRef dispatcher_;
    JSValueRef namesList_;
    JSValueRef state_;
    JSValueRef recordsArray_;
    size_t recordsCapacity_ = 0;
};

}  // namespace

XMLParserBridge::XMLParserBridge() : id_(nextParserId()) {}

std::shared_ptr<XMLParserBridge> XMLParserBridge::make(CallContext& call, JSCValue* text) {
    // Only a string: anything else raises the usual type error.
    if (!jsc_value_is_string(text)) typeCheck<std::string>(text);
    auto parser = std::make_shared<XMLParserBridge>();
    parser->takeText(call.context(), text);
    return parser;
}

void XMLParserBridge::takeText(JSCContext* ctx, JSCValue* text) {
    stringIsLossless_ = !hasLoneSurrogate(ctx, text);
    // The engine's own characters, shared with the script's string rather than copied.
    string_ = engineString(ctx, text);
    // The script's own string, weakly: parsed text that stands in it as it is reaches
    // the callbacks as parts of it, with no new copy. Once the script drops it, a parse
    // makes it again from the characters.
    scriptText_ = stringIsLossless_ ? adoptGRef(jsc_weak_value_new(text)) : GRef<JSCWeakValue>();
}

std::string XMLParserBridge::string() const {
    // A lone surrogate, which has no UTF-8 form, reads back as U+FFFD.
    const std::u16string_view units = unitsOf(string_);
    std::string text(3 * units.size(), '\0');
    bool ascii = true;
    text.resize(toUTF8(units.data(), units.size(), text.data(), ascii));
    return text;
}

JSValueRef XMLParserBridge::callback(Callback which) {
    auto callbacks = callbacksOfRun();
    if (!callbacks) return {};
    auto found = callbacks->byParser.find(id_);
    if (found == callbacks->byParser.end() || !found->second[which]) return {};
    return found->second[which];
}

void XMLParserBridge::setCallback(Callback which, JSCValue* value) {
    // The running parse sees the change at its next event.
    if (liveCallbacks_) {
        JSCContext* ctx = jsc_context_get_current();
        JSValueRef stored = value ? JSValueRef(value) : js::undefined(ctx);
        if (jsc_value_is_null(stored.get())) stored = js::undefined(ctx);
        jsc_value_object_set_property_at_index(liveCallbacks_, guint(which), stored.get());
    }
    auto callbacks = callbacksOfRun();
    if (!callbacks) return;
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
        auto found = callbacks->byParser.find(id_);
        if (found == callbacks->byParser.end()) return;
        found->second[which] = {};
        for (const auto& c : found->second)
            if (c) return;
        callbacks->byParser.erase(found);
        return;
    }
    callbacks->byParser[id_][which] = JSValueRef(value);
}

void XMLParserBridge::clearCallbacks() {
    if (auto callbacks = callbacksOfRun()) callbacks->byParser.erase(id_);
}

void XMLParserBridge::setString(JSCValue* value) {
    // Anything but a string empties the text, silently.
    if (!value || !jsc_value_is_string(value)) {
        string_ = {};
        scriptText_ = {};
        stringIsLossless_ = true;
        return;
    }
    takeText(jsc_context_get_current(), value);
}

bool XMLParserBridge::parse(CallContext& call) {
    // A callback that starts another parse of this object would pull the running
    // parser from under itself: refused.
    if (parsing_) return false;
    if (!stringIsLossless_) {
        clearCallbacks();
        return false;
    }
    parsing_ = true;
    // The callbacks as the script sees them during the parse, in the order of Callback.
    JSValueRef callbacks = js::adopt(jsc_value_new_array(call.context(), G_TYPE_NONE));
    bool anyCallback = false;
    for (int which = 0; which < count; ++which) {
        JSValueRef stored = callback(Callback(which));
        if (stored && jsc_value_is_function(stored.get())) anyCallback = true;
        jsc_value_object_set_property_at_index(callbacks.get(), guint(which),
                                               stored ? stored.get() : js::undefined(call.context()).get());
    }
    // Held only while this call runs.
    liveCallbacks_ = callbacks.get();
    // Held: a callback may assign a new text while this one is parsed.
    JSValueRef source = scriptText_ ? js::adopt(jsc_weak_value_get_value(scriptText_.get())) : JSValueRef();
    if (source && !jsc_value_is_string(source.get())) source = {};
    bool parsed = ParseRun(call.context(), callbacks.get(), anyCallback, string_, std::move(source)).run();
    liveCallbacks_ = nullptr;
    parsing_ = false;
    clearCallbacks();
    return parsed;
}

}  // namespace velmora

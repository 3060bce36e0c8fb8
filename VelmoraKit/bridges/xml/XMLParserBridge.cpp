#include "VelmoraKit/bridges/xml/XMLParserBridge.h"
#include "VelmoraKit/bridges/StrictText.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/RunScope.h"

// The library is built with DTD support (entities); its header declares the
// entity-expansion limits only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

VELMORA_INSTALL_BRIDGE(XMLParserBridge)

void XMLParserBridge::declare(ClassBuilder<XMLParserBridge>& c) {
    c.constructor<&XMLParserBridge::make>()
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

// True when every byte is ASCII, so a byte offset into the UTF-8 text is also the
// offset of the same character in the script's string.
bool isASCII(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    uint64_t bits = 0;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
    for (; p < end; ++p) bits |= uint8_t(*p);
    return (bits & 0x8080808080808080ull) == 0;
}

// The number of UTF-16 code units the well-formed UTF-8 in [p, end) stands for: one per
// character, two for those past U+FFFF (the ones with a four-byte sequence).
size_t utf16Length(const char* p, const char* end) {
    size_t units = 0;
    constexpr uint64_t high = 0x8080808080808080ull;
    for (; end - p >= 8; p += 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        if (!(x & high)) {
            units += 8;
            continue;
        }
        // A continuation byte is 10xxxxxx; a four-byte lead is 11110xxx. The shifted
        // copies bring each byte's lower bits to its top bit.
        const uint64_t continuation = x & ~(x << 1) & high;
        const uint64_t fourByteLead = x & (x << 1) & (x << 2) & (x << 3) & ~(x << 4) & high;
        units += 8 - size_t(__builtin_popcountll(continuation)) + size_t(__builtin_popcountll(fourByteLead));
    }
    for (; p < end; ++p) {
        const auto c = uint8_t(*p);
        units += (c & 0xC0) != 0x80;
        units += c >= 0xF0;
    }
    return units;
}

// Calling a script function through the engine's API costs far more than a call
// inside the script, and so does every string the engine makes from native text.
// Events therefore travel in batches to this function, which calls the callbacks from
// within the script, and as little text as possible travels with them:
// - `records` holds the events as integers, each a kind followed by its fields;
// - a name (of an element or attribute) is sent once per parse, as a "name" record
//   the function adds to `names`, and events then give its index there;
// - text that stands in the document as it is reported (no entity, no line end to
//   normalise) is a range of `source`, the script's own string, and becomes a
//   substring of it; other text (entities, attribute values, messages) comes in
//   `literal`, one string per batch, as ranges of it. A range of `literal` has its
//   start inverted (~start, negative) where it could be either.
// Ranges count UTF-16 code units, as the script's strings do.
// The callbacks arrive as an array the parser keeps current while the parse runs, so a
// callback that assigns another takes effect at the next event. A callback that throws
// is reported like any uncaught exception, and the parse goes on with the next event
// (the exception handler sits outside the loop so the loop itself stays fast).
enum Record : int32_t {
    startTag,           // name
    startTagWithAttributes,  // name, count, then per attribute its name and its value's range in `literal`
    endTag,             // name
    characters,         // count, then per piece its range (in `source`, or inverted in `literal`)
    newName,            // its range in `literal`
    startDocument,
    endDocument,
    parseError,         // the message's range in `literal`
};
constexpr const char* kDispatchSource = R"JS((function(cbs, source, literal, records, n, names) {
  let i = 0;
  while (i < n) {
    try {
      while (i < n) {
        const kind = records[i];
        if (kind === 3) {
          const f = cbs[2];
          const pieces = records[i + 1];
          if (typeof f !== 'function') {
            i += 2 + 2 * pieces;
            continue;
          }
          let start = records[i + 2], end = records[i + 3];
          let text = start >= 0 ? source.substring(start, end) : literal.substring(~start, end);
          i += 4;
          for (let k = 1; k < pieces; k++, i += 2) {
            start = records[i];
            end = records[i + 1];
            text += start >= 0 ? source.substring(start, end) : literal.substring(~start, end);
          }
          f(text);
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
}))JS";

// A hash over string views, so names are looked up without making a string first.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// One parse: expat's events, collected in order and handed to the script in batches.
class ParseRun {
public:
    // Without any callback no script code runs during the parse, so none can be
    // assigned: the events need not be collected at all. `source` is the script's
    // string whose UTF-8 form `text` is, or null to make it from `text` when needed.
    ParseRun(JSCContext* ctx, JSCValue* callbacks, bool anyCallback, std::string_view text, JSValueRef source, bool ascii)
        : ctx_(ctx), callbacks_(callbacks), text_(text), source_(std::move(source)), ascii_(ascii), recording_(anyCallback) {}

    bool run() {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                                              &XML_ParserFree);
        if (!parser) return false;
        XML_Parser p = parser_ = parser.get();
        XML_SetUserData(p, this);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        // Expansion past 100 times the input, once 1 MB came out of entities, is a bomb.
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1 << 20);
        if (recording_) {
            XML_SetElementHandler(p, &ParseRun::onStart, &ParseRun::onEnd);
            XML_SetCharacterDataHandler(p, &ParseRun::onCharacters);
            XML_SetCdataSectionHandler(p, &ParseRun::onCdataStart, &ParseRun::onCdataEnd);
        }

        if (!text_.empty()) record(startDocument);
        // In slices: the script sees the events of each slice before the next is
        // parsed, and the batches stay small.
        constexpr size_t slice = size_t(1) << 16;
        size_t offset = 0;
        XML_Status status = XML_STATUS_OK;
        do {
            const size_t length = std::min(slice, text_.size() - offset);
            const bool last = offset + length == text_.size();
            status = XML_Parse(p, text_.data() + offset, int(length), last);
            offset += length;
            if (status == XML_STATUS_OK && !last) dispatch();
        } while (status == XML_STATUS_OK && offset < text_.size());
        flushCharacters();
        if (status != XML_STATUS_OK) {
            const std::string message = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " (line " +
                                        std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                                        std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ")";
            if (recording_) {
                const auto [start, end] = addLiteral(message);
                records_.insert(records_.end(), {parseError, start, end});
            }
            dispatch();
            return false;
        }
        record(endDocument);
        dispatch();
        return true;
    }

private:
    static ParseRun& of(void* data) { return *static_cast<ParseRun*>(data); }

    void record(Record kind) {
        if (recording_) records_.push_back(kind);
    }

    // Appends text to this batch's literal string; its range there in UTF-16 units.
    std::pair<int32_t, int32_t> addLiteral(std::string_view text) {
        const size_t start = literalUnits_;
        literal_ += text;
        literalUnits_ += utf16Length(text.data(), text.data() + text.size());
        return {int32_t(start), int32_t(literalUnits_)};
    }

    // The index of a name in the script's list of names, sending it the first time.
    int32_t nameIndex(std::string_view name) {
        if (auto found = names_.find(name); found != names_.end()) return found->second;
        const auto index = int32_t(names_.size());
        names_.emplace(std::string(name), index);
        const auto [start, end] = addLiteral(name);
        records_.insert(records_.end(), {newName, start, end});
        return index;
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = of(data);
        self.flushCharacters();
        const int32_t index = self.nameIndex(name);
        // The end tag's name is the start tag's: kept here, it needs no lookup.
        self.open_.push_back(index);
        if (!attributes || !attributes[0]) {
            self.records_.insert(self.records_.end(), {startTag, index});
            return;
        }
        int32_t count = 0;
        for (const XML_Char** a = attributes; a[0]; a += 2) ++count;
        // Names first: a new one adds its own record, which must come before this one.
        self.attributeNames_.clear();
        for (const XML_Char** a = attributes; a[0]; a += 2) self.attributeNames_.push_back(self.nameIndex(a[0]));
        self.records_.insert(self.records_.end(), {startTagWithAttributes, index, count});
        int32_t k = 0;
        for (const XML_Char** a = attributes; a[0]; a += 2, ++k) {
            const auto [start, end] = self.addLiteral(a[1]);
            self.records_.insert(self.records_.end(), {self.attributeNames_[size_t(k)], start, end});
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
        self.records_.insert(self.records_.end(), {endTag, index});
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

    void addCharacters(std::string_view piece) {
        // Where expat read this piece in the document. Text from an entity, or a line
        // end it normalised, differs from what stands there; text that is the very
        // bytes there is a range of the script's string. (Inside an entity's
        // replacement text expat reports no position of its own: the count is 0.)
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        const int count = XML_GetCurrentByteCount(parser_);
        if (at >= 0 && size_t(at) >= byteCursor_ && size_t(count) == piece.size() &&
            size_t(at) + piece.size() <= text_.size() && std::memcmp(text_.data() + at, piece.data(), piece.size()) == 0) {
            const auto start = int32_t(unitAt(size_t(at)));
            const auto end = int32_t(unitAt(size_t(at) + piece.size()));
            if (!pending_.empty() && pending_.back().start >= 0 && pending_.back().end == start) pending_.back().end = end;
            else pending_.push_back({start, end});
            return;
        }
        const auto start = int32_t(pendingText_.size());
        pendingText_ += piece;
        pending_.push_back({~start, int32_t(pendingText_.size())});
    }

    // The offset in the script's string of the character at byte `byte` of the text;
    // asked in increasing order.
    size_t unitAt(size_t byte) {
        if (ascii_) return byte;
        unitCursor_ += utf16Length(text_.data() + byteCursor_, text_.data() + byte);
        byteCursor_ = byte;
        return unitCursor_;
    }

    void flushCharacters() {
        if (pending_.empty()) return;
        records_.insert(records_.end(), {characters, int32_t(pending_.size())});
        for (const auto& piece : pending_) {
            if (piece.start >= 0) {
                records_.insert(records_.end(), {piece.start, piece.end});
                continue;
            }
            const auto [start, end] =
                addLiteral(std::string_view(pendingText_).substr(size_t(~piece.start), size_t(piece.end - ~piece.start)));
            records_.insert(records_.end(), {~start, end});
        }
        pending_.clear();
        pendingText_.clear();
    }

    void dispatch() {
        // A text still running stays pending for the next batch, to be handed over whole.
        if (records_.empty()) return;
        if (!dispatcher_) {
            dispatcher_ = js::runtimeFunction(ctx_, "_velmora_xmlDispatch", kDispatchSource);
            namesList_ = js::adopt(jsc_value_new_array(ctx_, G_TYPE_NONE));
            if (!source_) source_ = stringFrom(ctx_, text_);
        }
        if (!recordsArray_ || records_.size() > recordsCapacity_) {
            recordsCapacity_ = std::max(records_.size(), size_t(1) << 16);
            recordsArray_ = js::adopt(jsc_value_new_typed_array(ctx_, JSC_TYPED_ARRAY_INT32, recordsCapacity_));
        }
        std::memcpy(jsc_value_typed_array_get_data(recordsArray_.get(), nullptr), records_.data(),
                    records_.size() * sizeof(int32_t));
        JSValueRef literal = stringFrom(ctx_, literal_);
        JSValueRef n = js::number(ctx_, double(records_.size()));
        records_.clear();
        literal_.clear();
        literalUnits_ = 0;
        JSCValue* arguments[] = {callbacks_, source_.get(), literal.get(), recordsArray_.get(), n.get(), namesList_.get()};
        js::adopt(jsc_value_function_callv(dispatcher_.get(), G_N_ELEMENTS(arguments), arguments));
    }

    struct Piece {
        int32_t start, end;
    };

    JSCContext* ctx_;
    JSCValue* callbacks_;
    XML_Parser parser_ = nullptr;
    std::string_view text_;
    JSValueRef source_;
    bool ascii_;
    bool recording_;
    bool inCdata_ = false;
    // Where the last offset asked for was, in bytes of the text and units of the string.
    size_t byteCursor_ = 0;
    size_t unitCursor_ = 0;

    // This batch's events, and the text they take from `literal_`.
    std::vector<int32_t> records_;
    std::string literal_;
    size_t literalUnits_ = 0;
    // The text node being collected: its pieces, those not in the document kept in
    // pendingText_ (their start inverted) until the node is complete.
    std::vector<Piece> pending_;
    std::string pendingText_;
    // The names sent so far, by their index in the script's list.
    std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> names_;
    std::vector<int32_t> open_;
    std::vector<int32_t> attributeNames_;

    JSValueRef dispatcher_;
    JSValueRef namesList_;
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
    if (stringIsLossless_) {
        // A well-formed text converts to UTF-8 directly, in one pass and one buffer.
        string_ = adoptGRef(jsc_value_to_string_as_bytes(text));
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(string_.get(), &length));
        stringIsASCII_ = isASCII(std::string_view(data ? data : "", length));
        // The script's own string, weakly: parsed text that stands in it as it is
        // reaches the callbacks as parts of it, with no new copy. Once the script drops
        // it, a parse makes it again from the bytes.
        scriptText_ = adoptGRef(jsc_weak_value_new(text));
        return;
    }
    scriptText_ = {};
    // Kept for reading back only: a text with a lone surrogate is never parsed.
    auto* kept = new std::string(js::toString(text));
    string_ = adoptGRef(g_bytes_new_with_free_func(kept->data(), kept->size(),
                                                   [](gpointer data) { delete static_cast<std::string*>(data); }, kept));
}

std::string XMLParserBridge::string() const {
    if (!string_) return {};
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(string_.get(), &length));
    return data ? std::string(data, length) : std::string();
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
    const GRef<GBytes> text = string_;
    gsize length = 0;
    const auto* data = text ? static_cast<const char*>(g_bytes_get_data(text.get(), &length)) : nullptr;
    JSValueRef source = scriptText_ ? js::adopt(jsc_weak_value_get_value(scriptText_.get())) : JSValueRef();
    if (source && !jsc_value_is_string(source.get())) source = {};
    bool parsed = ParseRun(call.context(), callbacks.get(), anyCallback, std::string_view(data ? data : "", length),
                           std::move(source), stringIsASCII_)
                      .run();
    liveCallbacks_ = nullptr;
    parsing_ = false;
    clearCallbacks();
    return parsed;
}

}  // namespace velmora

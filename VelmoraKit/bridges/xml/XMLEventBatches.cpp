#include "VelmoraKit/bridges/xml/XMLEventBatches.h"

// The library is built with DTD support (entities); its header declares the
// entity-expansion limits only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <type_traits>
#include <vector>

namespace velmora::xml {

// Reads the records as Record (in the header) describes them. Made with the runtime
// values (js::runtimeClosure), which report what a callback throws.
const char* const kDispatchSource = R"JS((function(runtime) { return function(cbs, previous, previousStart, current, currentStart, literal, records, n, names, state) {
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
    } catch (e) { runtime.reportException(e) }
  }
  state.text = text;
} }))JS";

namespace {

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

}  // namespace

// Expat, its handlers and what they keep between events.
class EventRecorder::Handlers {
public:
    Handlers(bool recording, size_t documentLength)
        : parser_(XML_ParserCreate("UTF-8"), &XML_ParserFree), recording_(recording), documentLength_(documentLength) {
        XML_Parser p = parser_.get();
        if (!p) return;
        XML_SetUserData(p, this);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        // Expansion past 100 times the input, once 1 MB came out of entities, is a bomb.
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1 << 20);
        if (recording_) {
            XML_SetElementHandler(p, &Handlers::onStart, &Handlers::onEnd);
            XML_SetCharacterDataHandler(p, &Handlers::onCharacters);
            XML_SetCdataSectionHandler(p, &Handlers::onCdataStart, &Handlers::onCdataEnd);
        }
    }
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    bool usable() const { return parser_ != nullptr; }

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
    static Handlers& of(void* data) { return *static_cast<Handlers*>(data); }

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

EventRecorder::EventRecorder(bool recording, size_t documentLength)
    : handlers_(std::make_unique<Handlers>(recording, documentLength)) {}

EventRecorder::~EventRecorder() = default;

bool EventRecorder::usable() const { return handlers_->usable(); }

void EventRecorder::parse(Slice& slice, Batch& batch) { handlers_->parse(slice, batch); }

}  // namespace velmora::xml

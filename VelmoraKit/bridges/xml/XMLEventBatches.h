#pragma once
// The events of a parse, as they travel to the script: in batches of integer records,
// with as little text as possible, which a function inside the script reads and turns
// into calls of the callbacks. Expat's handlers (EventRecorder) write them.

#include "VelmoraKit/bridges/xml/XMLText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::xml {

// Calling a script function through the engine's API costs far more than a call
// inside the script, and so does every string the engine makes from native text.
// Events therefore travel in batches to a function (kDispatchSource), which calls the
// callbacks from within the script, and as little text as possible travels with them:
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

// The source of the script function that reads a batch and calls the callbacks.
extern const char* const kDispatchSource;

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
    EventRecorder(bool recording, size_t documentLength);
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    bool usable() const;

    // Parses `slice`, the one after the slice parsed before (which must still be
    // readable), and puts its events into `batch`. The batch is final when the
    // document ended or proved malformed.
    void parse(Slice& slice, Batch& batch);

private:
    class Handlers;
    std::unique_ptr<Handlers> handlers_;
};

}  // namespace velmora::xml

#include "VelmoraKit/bridges/xml/XMLParseRun.h"

#include "VelmoraKit/bridges/xml/XMLEventBatches.h"
#include "VelmoraKit/runtime/RuntimeValues.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::xml {

namespace {

// A substring of the script's string, made by the script engine so that it shares the
// string's characters.
constexpr const char* kSliceSource = "(function(s, start, end) { return s.substring(start, end) })";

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
    ParseRun(JSCContext* ctx, JSCValue* callbacks, bool anyCallback, EngineString text, OwnedValue source)
        : ctx_(ctx), callbacks_(callbacks), text_(std::move(text)), source_(std::move(source)), recording_(anyCallback),
          length_(lengthOf(text_)), recorder_(recording_, length_) {}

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
        OwnedValue value;  // the substring, when events are recorded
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
        slice.bytes = asciiBytesOf(text_, start, length);
        if (!recording_ && !source_) {
            // Nothing goes to the script: the characters are read from the text itself.
            if (!slice.bytes) slice.units = unitsOf(text_).substr(start, length);
            return;
        }
        if (!sliceFunction_) {
            sliceFunction_ = js::runtimeFunction(ctx_, "xmlSlice", kSliceSource);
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
            dispatcher_ = js::runtimeClosure(ctx_, "xmlDispatch", kDispatchSource);
            namesList_ = js::adopt(jsc_value_new_array(ctx_, G_TYPE_NONE));
            state_ = js::adopt(jsc_value_new_object(ctx_, nullptr, nullptr));
            OwnedValue empty = js::string(ctx_, "");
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
        OwnedValue literal = stringFrom(ctx_, batch.literal);
        OwnedValue n = js::number(ctx_, double(records.size()));
        OwnedValue undefined = js::undefined(ctx_);
        const SliceHold& current = hold(index);
        const SliceHold* previous = index > 0 ? &hold(index - 1) : nullptr;
        OwnedValue previousStart = js::number(ctx_, previous ? double(previous->slice.start) : 0.0);
        OwnedValue currentStart = js::number(ctx_, double(current.slice.start));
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
    OwnedValue source_;
    bool recording_;
    size_t length_;
    OwnedValue sliceFunction_;
    std::array<SliceHold, ringSize> ring_;
    std::vector<std::string> spareBuffers_;
    size_t convertedHeld_ = 0;
    size_t offset_ = 0, byteOffset_ = 0;
    // Used by one thread at a time: the parsing thread while there is one.
    EventRecorder recorder_;

    OwnedValue dispatcher_;
    OwnedValue namesList_;
    OwnedValue state_;
    OwnedValue recordsArray_;
    size_t recordsCapacity_ = 0;
};

}  // namespace

bool runParse(JSCContext* ctx, JSCValue* callbacks, bool anyCallback, EngineString text, OwnedValue source) {
    return ParseRun(ctx, callbacks, anyCallback, std::move(text), std::move(source)).run();
}

}  // namespace velmora::xml

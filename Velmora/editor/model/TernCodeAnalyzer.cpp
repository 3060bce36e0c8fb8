/*
 * Runs Tern in a JavaScriptCore context owned by one worker thread and turns its answers into
 * completion lists. prepare() has to be queued before analysis() for a request to be answered with
 * completions. A request goes from analysis() through the queue to workerMain() and
 * requestOnWorker(), which calls the bundle's `module` function; the answer comes back in
 * ternDidAnswer() and is checked by analysisFromAnswer(). The mutex guards the queue and running_,
 * while WorkerState is used by the worker alone. Completions of queued work are called on the
 * worker thread.
 */
#include "Velmora/editor/model/TernCodeAnalyzer.h"

#include "Velmora/editor/model/LineEditing.h"
#include "VelmoraKit/runtime/ExecutionTimeLimit.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <glib.h>
#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmora {

namespace {

using Kind = TernAnalyzerError::Kind;

// How long tern may run before it is asked whether the analyzer is going away: the
// longest wait of an owner that lets go of it during an analysis.
constexpr double kStopCheckSeconds = 0.1;

bool isSpaceOrNewline(char32_t c) {
    return g_unichar_isspace(gunichar(c)) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A character (grapheme) boundary before scalar `index` of `text`: no combining mark,
// joiner or variation selector continues the character there.
bool isCharacterBoundary(std::u32string_view text, size_t index) {
    // Both ends of the text count as boundaries, which also keeps the reads below in range.
    if (index == 0 || index >= text.size()) return true;
    char32_t c = text[index], previous = text[index - 1];
    // Nothing splits after a zero-width joiner or inside "\r\n", which counts as one character.
    if (previous == 0x200D || (previous == U'\r' && c == U'\n')) return false;
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return false;
    if (c >= 0x1F3FB && c <= 0x1F3FF) return false;  // skin-tone modifiers
    return !g_unichar_ismark(gunichar(c));
}

// A character that continues a JavaScript name (what the analysis takes for one word).
bool isIdentifierCharacter(char32_t c) {
    // JavaScript allows U+200C and U+200D inside a name, after its first character.
    return c == U'$' || c == U'_' || c == 0x200C || c == 0x200D || g_unichar_isalnum(gunichar(c)) ||
           g_unichar_ismark(gunichar(c));
}

// A null value gives an empty string. The engine's copy is freed when chars goes out of scope.
std::string textOf(JSCValue* value) {
    if (!value) return {};
    GCharPtr chars(jsc_value_to_string(value));
    return chars ? chars.get() : std::string();
}

}  // namespace

// The request that waits for tern's answer. Whoever answers it moves it out of the state before
// calling the completion, so a second answer or a later exception finds nothing to complete. The
// text is kept because the answer's offsets are checked against it.
struct TernCodeAnalyzer::Pending {
    Completion completion;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::u32string text;
};

// Lives on the stack of workerMain() and is reached through worker_, so it needs no lock as long
// as only the worker touches it.
struct TernCodeAnalyzer::WorkerState {
    GRef<JSCVirtualMachine> machine;
    GRef<JSCContext> context;
    bool isPrepared = false;
    std::optional<Pending> pending;
};

// Prefers the installed bundle and otherwise names the generated one beside the resources
// directory. That second path is not checked here; prepareOnWorker() reports it if no file is
// there.
std::filesystem::path TernCodeAnalyzer::defaultBundlePath() {
    std::filesystem::path installed = platform::resourcePath("tern-bundle.js");
    if (std::filesystem::exists(installed)) return installed;
    return std::filesystem::path(platform::resourcesDirectory()).parent_path() / "velmora-generated" / "tern-bundle.js";
}

TernCodeAnalyzer::TernCodeAnalyzer(std::filesystem::path bundlePath) : bundlePath_(std::move(bundlePath)) {
    // Started in the body, when all members are initialised, because the worker uses the mutex and
    // the queue at once.
    thread_ = std::thread([this] { workerMain(); });
}

// Tasks still in the queue are dropped without calling their completions. Setting stopping_ ends
// the worker's loop and also lets the time check set in prepareOnWorker() break off a running
// script. As the destructor joins the worker, it must not run on that thread, for instance from
// inside a completion.
TernCodeAnalyzer::~TernCodeAnalyzer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& task : queue_) task.cancelled->store(true);
        queue_.clear();
        if (running_) running_->store(true);
    }
    wake_.notify_all();
    // Joined outside the lock, since the worker needs the mutex to finish its last turn.
    thread_.join();
}

// With a preparation and request A waiting, adding request B cancels and removes A and leaves the
// preparation followed by B. A preparation that is added removes nothing.
void TernCodeAnalyzer::enqueue(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (task.isRequest) {
            // The newest request replaces every one not answered yet; a preparation stays.
            for (auto it = queue_.begin(); it != queue_.end();) {
                if (it->isRequest) {
                    it->cancelled->store(true);
                    it = queue_.erase(it);
                } else {
                    ++it;
                }
            }
            // The request on the worker is no longer in the queue and is not interrupted; its flag
            // makes ternDidAnswer() drop the answer.
            if (running_) running_->store(true);
        }
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TernCodeAnalyzer::workerMain() {
    WorkerState state;
    // Set before the first task runs, as the tasks reach the context through this pointer.
    worker_ = &state;
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping comes before any work that is left.
            if (stopping_) break;
            // The task is taken under the lock but run without it, so callers can queue new
            // requests while tern is busy.
            task = std::move(queue_.front());
            queue_.pop_front();
            // Stays null during a preparation, so a newer request cannot cancel it.
            running_ = task.isRequest ? task.cancelled : nullptr;
        }
        // A newer request or the destructor may have set the flag since the lock was released.
        if (!task.cancelled->load()) task.work(task.cancelled);
        std::lock_guard lock(mutex_);
        running_ = nullptr;
    }
    // The context dies on the thread that made it.
    state.pending.reset();
    // Released before the machine it was created in.
    state.context = nullptr;
    state.machine = nullptr;
    worker_ = nullptr;
}

void TernCodeAnalyzer::prepare(PrepareCompletion completion) {
    // The worker makes a virtual machine: whatever must start before the process's
    // first one starts now, here on the main thread.
    VirtualMachineStart::willCreateVirtualMachine();
    Task task;
    // Capturing this is sound because the destructor waits for the worker. isRequest is not set,
    // so enqueue() keeps this task when requests replace each other.
    task.work = [this, completion = std::move(completion)](const auto&) { prepareOnWorker(completion); };
    enqueue(std::move(task));
}

// Loads the bundle into a fresh context and calls the completion with no value on success or with
// the kind of the failed step. Unlike the one for an analysis, this completion may be empty.
void TernCodeAnalyzer::prepareOnWorker(const PrepareCompletion& completion) {
    auto fail = [&](Kind kind) {
        if (completion) completion(TernAnalyzerError{kind, {}});
    };
    // Fails for a missing path and for a directory alike.
    if (!std::filesystem::is_regular_file(bundlePath_)) return fail(Kind::cannotLocateTernFile);
    std::ifstream file(bundlePath_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // A failed open sets the stream's fail bit without end of file, so it ends here.
    if (!file && !file.eof()) return fail(Kind::cannotReadTernFile);
    std::string source = bytes.str();
    // The engine takes UTF-8. With a length given, this check also rejects NUL bytes.
    if (!g_utf8_validate(source.data(), gssize(source.size()), nullptr)) return fail(Kind::cannotReadTernFileAsString);

    GRef<JSCVirtualMachine> machine(jsc_virtual_machine_new(), adopt);
    GRef<JSCContext> context(machine ? jsc_context_new_with_virtual_machine(machine.get()) : nullptr, adopt);
    if (!context) return fail(Kind::cannotCreateContext);
    // Tern takes seconds over a long script, and an analysis cannot be cut short from
    // outside the engine: without this, the owner letting go (the script screen closing)
    // would wait on the main thread for an answer nobody reads.
    stopExecutionWhen(context.get(), kStopCheckSeconds, [this] { return stopping_.load(); });
    GRef<JSCValue> result(jsc_context_evaluate_with_source_uri(context.get(), source.data(), gssize(source.size()),
                                                               "tern-bundle.js", 1),
                          adopt);
    // Drops an exception left by loading the bundle. Whether it defined a callable `module` is
    // checked at each request.
    jsc_context_clear_exception(context.get());
    // Every later exception in this context ends the pending request.
    jsc_context_push_exception_handler(
        context.get(),
        +[](JSCContext*, JSCException* exception, gpointer self) {
            // The handler is a plain function pointer and cannot capture, so the analyzer arrives
            // as user data. worker_ is null once the worker has finished.
            auto* state = static_cast<TernCodeAnalyzer*>(self)->worker_;
            if (!exception || !state || !state->pending) return;
            GCharPtr text(jsc_exception_to_string(exception));
            auto pending = std::move(*state->pending);
            state->pending.reset();
            pending.completion(TernAnalyzerError{Kind::exceptionThrown, text ? text.get() : ""}, std::nullopt);
        },
        this, nullptr);
    // Stored only after the steps above, so one that returned early leaves the worker's state as
    // it was.
    worker_->machine = std::move(machine);
    worker_->context = std::move(context);
    worker_->isPrepared = true;
    if (completion) completion(std::nullopt);
}

// before and after hold at most one character each, the neighbours of the cursor. After "foo." the
// dot leads to a question; after ")" or a space, just before "{", or with text selected, none is
// asked.
bool TernCodeAnalyzer::shouldAskTern(std::u32string_view before, std::u32string_view after, size_t selectionLength) {
    if (selectionLength != 0) return false;
    if (before == U")" || before == U"}") return false;
    if (after == U"{") return false;
    for (char32_t c : before)
        if (!isSpaceOrNewline(c)) return true;
    // Also reached at the start of the script, where before is empty.
    return false;
}

// Offsets count Unicode scalars, not bytes. An empty script is answered at once on the caller's
// thread; any other is answered from the worker, unless a newer request replaces it first.
void TernCodeAnalyzer::analysis(const std::string& text, size_t selectionStart, size_t selectionEnd, Completion completion) {
    if (text.empty()) {
        completion(TernAnalyzerError{Kind::scriptIsEmpty, {}}, std::nullopt);
        return;
    }
    std::u32string scalars = toUtf32(text);
    size_t start = std::min(selectionStart, scalars.size());
    // Keeps start <= end <= size: in a text of 10, a selection from 5 to 3 becomes 5 to 5, and one
    // from 20 to 25 becomes 10 to 10.
    size_t end = std::min(std::max(selectionEnd, start), scalars.size());
    Task task;
    task.isRequest = true;
    task.work = [this, scalars = std::move(scalars), start, end, completion = std::move(completion)](const auto& cancelled) {
        requestOnWorker(cancelled, scalars, start, end, completion);
    };
    enqueue(std::move(task));
}

void TernCodeAnalyzer::requestOnWorker(const std::shared_ptr<std::atomic<bool>>& cancelled, const std::u32string& text,
                                       size_t start, size_t end, const Completion& completion) {
    WorkerState& state = *worker_;
    if (!state.isPrepared) return completion(TernAnalyzerError{Kind::unprepared, {}}, std::nullopt);
    // A request that tern left unanswered is given up here, without a call to its completion.
    state.pending.reset();
    GRef<JSCValue> function;
    if (state.context) function = GRef<JSCValue>(jsc_context_get_value(state.context.get(), "module"), adopt);
    if (!function) return completion(TernAnalyzerError{Kind::completionsFunctionUnavailable, {}}, std::nullopt);

    std::u32string_view all = text;
    std::u32string_view before = start > 0 ? all.substr(start - 1, 1) : std::u32string_view();
    std::u32string_view after = end < all.size() ? all.substr(end, 1) : std::u32string_view();
    if (!shouldAskTern(before, after, end - start)) {
        TernAnalysis empty;
        // These are already the editor's offsets, so no prefix is taken off. The caller gets an
        // empty list and no error.
        empty.completionsResult.start = long(start);
        empty.completionsResult.end = long(end);
        return completion(std::nullopt, empty);
    }
    // Stored before the call, because tern may answer while the call is still running.
    state.pending = Pending{completion, cancelled, text};
    if (cancelled->load()) return;
    if (!jsc_value_is_function(function.get())) {
        // What calling it would throw.
        auto pending = std::move(*state.pending);
        state.pending.reset();
        return pending.completion(TernAnalyzerError{Kind::exceptionThrown, "TypeError: module is not a function"},
                                  std::nullopt);
    }

    // The script is analysed inside a wrapper, so every offset sent must be moved past the prefix.
    // With a prefix of 10, a cursor at 4 is sent as 14, and analysisFromAnswer() takes the 10 off
    // again.
    std::u32string wrapped = std::u32string(wrappedScriptPrefix) + text + std::u32string(wrappedScriptSuffix);
    std::string wrappedUtf8 = toUtf8(wrapped);
    JSCContext* ctx = state.context.get();
    GRef<JSCValue> callback(
        jsc_value_new_function_variadic(
            ctx, "_velmora_ternDidAnswer",
            G_CALLBACK(&TernCodeAnalyzer::ternDidAnswer),
            this, nullptr, JSC_TYPE_VALUE),
        adopt);
    const gint32 offset = gint32(wrappedScriptPrefix.size());
    GRef<JSCValue> source(jsc_value_new_string(ctx, wrappedUtf8.c_str()), adopt);
    GRef<JSCValue> startValue(jsc_value_new_number(ctx, double(start + offset)), adopt);
    GRef<JSCValue> endValue(jsc_value_new_number(ctx, double(end + offset)), adopt);
    // The answer comes through the callback; the returned value is held only to release it.
    // G_TYPE_NONE ends the argument list.
    GRef<JSCValue> returned(jsc_value_function_call(function.get(), JSC_TYPE_VALUE, source.get(), JSC_TYPE_VALUE,
                                                    startValue.get(), JSC_TYPE_VALUE, endValue.get(), JSC_TYPE_VALUE,
                                                    callback.get(), G_TYPE_NONE),
                            adopt);
    // Leaves no exception behind for the next request.
    jsc_context_clear_exception(ctx);
}

// Called by the engine with an array of the script's arguments: the error first, then the result.
// The value returned is a new reference that the engine takes over.
void* TernCodeAnalyzer::ternDidAnswer(void* argumentArray, void* self) {
    auto* args = static_cast<GPtrArray*>(argumentArray);
    auto* analyzer = static_cast<TernCodeAnalyzer*>(self);
    WorkerState& state = *analyzer->worker_;
    JSCContext* current = jsc_context_get_current();
    JSCValue* error = args && args->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    JSCValue* result = args && args->len > 1 ? static_cast<JSCValue*>(g_ptr_array_index(args, 1)) : nullptr;
    if (error && !jsc_value_is_undefined(error) && !jsc_value_is_null(error)) {
        if (state.pending) {
            auto pending = std::move(*state.pending);
            state.pending.reset();
            if (!pending.cancelled->load())
                pending.completion(TernAnalyzerError{Kind::ternError, textOf(error)}, std::nullopt);
        }
        return jsc_value_new_undefined(current);
    }
    // An array is an object to the engine too, so it is ruled out separately. The pending request
    // is left in place here.
    if (!result || !jsc_value_is_object(result) || jsc_value_is_array(result) || !state.pending)
        return jsc_value_new_undefined(current);
    GCharPtr json(jsc_value_to_json(result, 0));
    auto pending = std::move(*state.pending);
    state.pending.reset();
    std::optional<TernAnalyzerError> failure;
    std::optional<TernAnalysis> analysis;
    try {
        // If the result cannot be turned into JSON, "null" is parsed instead, and
        // analysisFromAnswer() rejects it as a missing result.
        auto answer = nlohmann::json::parse(json ? json.get() : "null");
        // Rebuilt exactly as it was sent, since the answer's offsets refer to the wrapped text.
        std::u32string wrapped = std::u32string(wrappedScriptPrefix) + pending.text +
                                 std::u32string(wrappedScriptSuffix);
        analysis = analysisFromAnswer(answer, wrapped);
    } catch (const TernAnalyzerError& failed) {
        // Failures become a value for the completion and are not thrown into the engine that
        // called this function.
        failure = failed;
    } catch (const nlohmann::json::exception&) {
        failure = TernAnalyzerError{Kind::completionsResultUnavailable, {}};
    }
    // Exactly one of failure and analysis is set here.
    if (!pending.cancelled->load()) pending.completion(failure, analysis);
    return jsc_value_new_undefined(current);
}

// Expects an object completionsResult with start, end and an array of completions, each with a
// name. The first check that fails decides the error, and one malformed entry rejects the whole
// answer.
TernAnalysis TernCodeAnalyzer::analysisFromAnswer(const nlohmann::json& answer, std::u32string_view wrappedSource) {
    if (!answer.is_object() || !answer.contains("completionsResult") || !answer["completionsResult"].is_object())
        throw TernAnalyzerError{Kind::completionsResultUnavailable, {}};
    const auto& result = answer["completionsResult"];
    auto integer = [&](const char* key, Kind failure) -> long {
        if (!result.contains(key)) throw TernAnalyzerError{failure, {}};
        const auto& value = result[key];
        if (value.is_number_integer()) return value.get<long>();
        if (value.is_number_float()) {
            double d = value.get<double>();
            // Accepts a float only if it is whole: 12.0 gives 12, while 12.5 fails.
            if (d == double(long(d))) return long(d);
        }
        throw TernAnalyzerError{failure, {}};
    };
    long start = integer("start", Kind::startUnavailable);
    long end = integer("end", Kind::endUnavailable);
    if (!result.contains("completions") || !result["completions"].is_array())
        throw TernAnalyzerError{Kind::completionsUnavailable, {}};
    TernAnalysis analysis;
    for (const auto& item : result["completions"]) {
        if (!item.is_object()) throw TernAnalyzerError{Kind::completionsUnavailable, {}};
        if (!item.contains("name") || !item["name"].is_string()) throw TernAnalyzerError{Kind::completionNameUnavailable, {}};
        TernCompletion completion{item["name"].get<std::string>(), {}, {}, {}};
        // A missing or non-string field is left out and is not an error, unlike the name.
        auto optionalText = [&](const char* key) -> std::optional<std::string> {
            if (item.contains(key) && item[key].is_string()) return item[key].get<std::string>();
            return std::nullopt;
        };
        completion.type = optionalText("type");
        completion.doc = optionalText("doc");
        completion.origin = optionalText("origin");
        if (completion.name == "import" || completion.name == "require") continue;
        analysis.completionsResult.completions.push_back(std::move(completion));
    }
    // An offset equal to the size is valid: it lies just after the last character.
    const long size = long(wrappedSource.size());
    if (start < 0 || start > size) throw TernAnalyzerError{start < 0 ? Kind::startUnavailable : Kind::endUnavailable, {}};
    if (end < 0 || end > size) throw TernAnalyzerError{Kind::endUnavailable, {}};
    // Rejects an offset inside a character, such as between "e" and a combining accent.
    if (!isCharacterBoundary(wrappedSource, size_t(start))) throw TernAnalyzerError{Kind::startUnavailable, {}};
    if (!isCharacterBoundary(wrappedSource, size_t(end))) throw TernAnalyzerError{Kind::endUnavailable, {}};
    const long prefix = long(wrappedScriptPrefix.size());
    // Offsets inside the prefix or suffix are clamped to the editor's text: a
    // completion never replaces what the editor does not show.
    const long textSize = size - prefix - long(wrappedScriptSuffix.size());
    // With a prefix of 10 and a text of 20, an offset of 14 becomes 4, 7 becomes 0 and 35 becomes
    // 20.
    analysis.completionsResult.start = std::clamp(start - prefix, 0L, textSize);
    analysis.completionsResult.end = std::clamp(end - prefix, 0L, textSize);
    return analysis;
}

// Finds what an accepted completion replaces, or nothing if the text no longer fits it. text
// begins at offset base of the document. With base 100, text "foo.barBaz", analysisStart 104,
// cursor 106 and name "barBaz", the typed "ba" fits and the range is 104 to 110.
std::optional<std::pair<size_t, size_t>> TernCodeAnalyzer::replacementRange(long analysisStart,
                                                                             std::string_view completionName,
                                                                             std::u32string_view text, size_t base,
                                                                             size_t cursor) {
    // Together the first tests give base <= analysisStart <= cursor, so the unsigned subtractions
    // cannot wrap.
    if (analysisStart < 0 || size_t(analysisStart) < base || size_t(analysisStart) > cursor ||
        cursor - base > text.size())
        return std::nullopt;
    const size_t start = size_t(analysisStart) - base, caret = cursor - base;
    // A space or a dot between the start and the cursor means that the word has ended.
    for (size_t i = start; i < caret; ++i)
        if (!isIdentifierCharacter(text[i])) return std::nullopt;
    // The rest of the word after the cursor is replaced as well, so no tail of it is left behind.
    size_t end = caret;
    while (end < text.size() && isIdentifierCharacter(text[end])) ++end;
    // The typed part of the word must still lead to the name.
    const std::u32string name = toUtf32(completionName);
    // More typed than the name is long cannot match; this also keeps name[i - start] in range.
    if (caret - start > name.size()) return std::nullopt;
    // Case is ignored, so "BA" still leads to "barBaz".
    for (size_t i = start; i < caret; ++i)
        if (g_unichar_tolower(gunichar(text[i])) != g_unichar_tolower(gunichar(name[i - start]))) return std::nullopt;
    return std::make_pair(base + start, base + end);
}

}  // namespace velmora

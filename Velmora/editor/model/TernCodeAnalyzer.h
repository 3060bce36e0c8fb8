#pragma once
// The editor's JavaScript completions. The tern bundle (tern, its acorn parsers and the
// definitions of the bridge classes) runs in a JavaScriptCore context of its own, on a
// worker thread of its own: the context is created, used and destroyed there, apart
// from the contexts scripts run in. A new request supersedes every request not yet
// answered; only the newest one's completion is called. Completions run on the worker
// thread (except an empty script, reported at once): a caller that touches the
// interface hops to the main queue itself.

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {

struct TernCompletion {
    std::string name;
    std::optional<std::string> type, doc, origin;
    bool operator==(const TernCompletion&) const = default;
};

struct TernAnalysis {
    struct CompletionsResult {
        // The range of the editor's text a chosen completion replaces, in Unicode
        // scalars from the start of the text (the text buffer's own offsets).
        long start = 0;
        long end = 0;
        std::vector<TernCompletion> completions;
    };
    CompletionsResult completionsResult;
};

struct TernAnalyzerError {
    enum class Kind {
        exceptionThrown,
        ternError,
        cannotLocateTernFile,
        cannotReadTernFile,
        cannotReadTernFileAsString,
        cannotCreateContext,
        completionsFunctionUnavailable,
        scriptIsEmpty,
        startUnavailable,
        endUnavailable,
        completionsResultUnavailable,
        completionsUnavailable,
        completionNameUnavailable,
        completionTypeUnavailable,
        unprepared,
    };
    Kind kind;
    std::string text;  // the exception's or tern's error text, for the first two
};

class TernCodeAnalyzer {
public:
    using Completion = std::function<void(std::optional<TernAnalyzerError>, std::optional<TernAnalysis>)>;
    using PrepareCompletion = std::function<void(std::optional<TernAnalyzerError>)>;

    static constexpr std::u32string_view wrappedScriptPrefix = U"async function () {\n";
    static constexpr std::u32string_view wrappedScriptSuffix = U"\n}";

    // The bundle among the resources (or beside them in the build tree).
    static std::filesystem::path defaultBundlePath();

    explicit TernCodeAnalyzer(std::filesystem::path bundlePath = defaultBundlePath());
    // Drops what is queued and stops the request that runs (tern is interrupted).
    ~TernCodeAnalyzer();
    TernCodeAnalyzer(const TernCodeAnalyzer&) = delete;
    TernCodeAnalyzer& operator=(const TernCodeAnalyzer&) = delete;

    // Queues the preparation (reading and evaluating the bundle in a new context).
    void prepare(PrepareCompletion completion = nullptr);
    // Queues a request for the completions at the selection [selectionStart,
    // selectionEnd) of `text`, counted in Unicode scalars.
    void analysis(const std::string& text, size_t selectionStart, size_t selectionEnd, Completion completion);

    // Whether the cursor can start a name: tern is asked only then.
    static bool shouldAskTern(std::u32string_view characterBefore, std::u32string_view characterAfter,
                              size_t selectionLength);
    // Tern's answer ({"completionsResult": {...}}, offsets into `wrappedSource`) as an
    // analysis of the editor's text. Throws TernAnalyzerError.
    static TernAnalysis analysisFromAnswer(const nlohmann::json& answer, std::u32string_view wrappedSource);

    // Where `completion` goes in the text as it is now. An analysis answers for the word
    // at the cursor when it was asked for, and keys typed since its answer (more of the
    // word, or less) leave its range behind: the completion replaces the analysis's
    // start up to the end of the word that now holds the cursor, provided the text from
    // the start to the cursor is still one word that the completion's name begins with
    // (ignoring case, as the analysis matched). None otherwise: the analysis no longer
    // fits the text. `text` holds the editor's characters from offset `base` on, at
    // least to the end of the cursor's word; offsets in and out count from the start of
    // the editor's text.
    static std::optional<std::pair<size_t, size_t>> replacementRange(long analysisStart, std::string_view completionName,
                                                                      std::u32string_view text, size_t base,
                                                                      size_t cursor);

private:
    struct Task {
        bool isRequest = false;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        std::function<void(const std::shared_ptr<std::atomic<bool>>&)> work;
    };
    struct Pending;
    struct WorkerState;

    // Tern's callback (error, result) in the context, on the worker.
    static void* ternDidAnswer(void* args, void* self);
    void enqueue(Task task);
    void workerMain();
    void prepareOnWorker(const PrepareCompletion& completion);
    void requestOnWorker(const std::shared_ptr<std::atomic<bool>>& cancelled, const std::u32string& text,
                         size_t start, size_t end, const Completion& completion);

    std::filesystem::path bundlePath_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::shared_ptr<std::atomic<bool>> running_;
    // Also read by the engine's watchdog on the worker, to end a request that runs.
    std::atomic<bool> stopping_ = false;
    // Touched only on the worker thread.
    WorkerState* worker_ = nullptr;
    std::thread thread_;
};

}  // namespace velmora

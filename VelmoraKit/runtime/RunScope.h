#pragma once
// Everything one run leaves behind, in one place.
//
// The Executor owns the scope of its current run and ends it when the run is cleaned
// up (the next execute, cleanUp, or the Executor going away). Every context of the
// run, the main one and each module's, reaches it through RunScope::of. Bridges keep
// their per-run state here instead of in process-wide singletons, so nothing of one
// run survives into the next and the runtime never names a bridge:
//
//   auto pool = scope->state<TimerPool>();   // made on first use, one per run
//   pool->add(timer);
//
// A state type that declares `void runDidEnd()` has it called when the run ends
// (stop its timers, end its file access); afterwards the state is released. Work
// that is not state registers a clean-up instead (a pending promise is dropped):
//
//   auto registration = scope->addCleanUp([weak] { if (auto p = weak.lock()) p->drop(); });
//
// A scope that has ended stays valid for the contexts that still hold it, but keeps
// nothing: state asked of it is cleaned up as soon as the caller lets go of it, and a
// clean-up added to it runs at once. A clean-up must not hold a script value of the
// run strongly for ever: the scope is referenced by the run's contexts, so that would
// keep them alive until the run ends.
//
// Main thread only.

#include "VelmoraKit/runtime/NativeValue.h"

#include <jsc/jsc.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace velmora {

namespace platform {
struct DeliveredNotification;
}
class ExecutorHooks;

class RunScope : public std::enable_shared_from_this<RunScope> {
public:
    using CleanUp = std::function<void()>;

    // Removes its clean-up from the scope when released, unless the clean-up ran.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept { *this = std::move(other); }
        Registration& operator=(Registration&& other) noexcept;
        ~Registration() { reset(); }
        void reset();

    private:
        friend class RunScope;
        Registration(std::weak_ptr<RunScope> scope, uint64_t id) : scope_(std::move(scope)), id_(id) {}
        std::weak_ptr<RunScope> scope_;
        uint64_t id_ = 0;
    };

    // Gives the run access to a file it was handed as input, for as long as the run
    // lasts. The storage layer provides it (security-scoped access); the runtime only
    // declares it.
    using InputFileAccess = void (*)(RunScope& scope, const std::filesystem::path& fileURL);
    static void setInputFileAccess(InputFileAccess access);

    static std::shared_ptr<RunScope> make() { return std::shared_ptr<RunScope>(new RunScope()); }
    // The scope of the run `ctx` belongs to; null for a context of no run.
    static std::shared_ptr<RunScope> of(JSCContext* ctx);

    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    bool hasEnded() const { return ended_; }

    // The run's one T, made on first use.
    template <typename T>
    std::shared_ptr<T> state();

    [[nodiscard]] Registration addCleanUp(CleanUp cleanUp);

    // Starts access to an input file through the installed InputFileAccess, if any.
    void accessInputFile(const std::filesystem::path& fileURL);

    // Runs the clean-ups, newest first, then ends and releases the states, newest
    // first. Idempotent.
    void end();

    // The run's name, the bytes of its file's name, and the same as text as the script
    // reads it (`Script.name()`: bytes that are no UTF-8 read as GLib shows file
    // names); and the output the run hands to whoever started it.
    std::string scriptName;
    std::string shownScriptName;
    std::optional<NativeValue> shortcutOutput;
    // The host of the run, as its request named it; bridges reach it through
    // ExecutorHooks::of. Kept after the run ended, so a late callback of the run still
    // reaches its own host and never the host of a later run.
    std::shared_ptr<ExecutorHooks> hooks;
    // The notification the user opened to start the run, as plain data; the
    // notification bridge builds the script's objects of it. Null: none did.
    std::shared_ptr<const platform::DeliveredNotification> openedNotification;

private:
    RunScope() = default;

    template <typename T>
    static void endState(T& state) {
        if constexpr (requires { state.runDidEnd(); }) state.runDidEnd();
    }

    struct State {
        std::type_index type;
        std::shared_ptr<void> object;
        void (*runDidEnd)(void*);
    };

    bool ended_ = false;
    uint64_t nextId_ = 1;
    std::map<uint64_t, CleanUp> cleanUps_;
    std::vector<State> states_;
};

template <typename T>
std::shared_ptr<T> RunScope::state() {
    if (ended_) {
        // Nothing keeps it: its clean-up runs when the caller is done with it.
        return std::shared_ptr<T>(new T(), [](T* object) {
            endState(*object);
            delete object;
        });
    }
    for (const auto& s : states_)
        if (s.type == typeid(T)) return std::static_pointer_cast<T>(s.object);
    auto object = std::make_shared<T>();
    states_.push_back({typeid(T), object, [](void* p) { endState(*static_cast<T*>(p)); }});
    return object;
}

}  // namespace velmora

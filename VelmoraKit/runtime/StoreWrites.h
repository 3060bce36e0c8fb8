#pragma once
// The store writes a run started and that have not finished yet (a notification scheduled
// on the notification centre's worker). A script need not await such a write, and a run
// often ends right after it: the Executor reports the end of a run only once its writes
// have finished, so a process that ends with its run (velmora-run-script, an intent, a
// widget) does not lose them. The wait is bounded (maximumWait): a write that cannot
// finish by then is named in a warning line and the run ends anyway.
//
//   auto write = StoreWrites::begin(ctx, "scheduling a notification");
//   queue.addOperation([write = std::move(write), ...]() mutable {
//       store.add(request);
//       write.finish();   // or let it go: releasing the handle finishes it too
//   });
//
// A write begun outside a run, or after its run ended, is waited for by nobody.

#include <jsc/jsc.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class StoreWrites : public std::enable_shared_from_this<StoreWrites> {
public:
    static constexpr std::chrono::milliseconds maximumWait{5000};

    // One write: finished when `finish` is called or the handle is released, on any thread.
    class Write {
    public:
        Write() = default;
        Write(Write&& other) noexcept = default;
        Write& operator=(Write&& other) noexcept;
        ~Write() { finish(); }
        void finish();

    private:
        friend class StoreWrites;
        Write(std::weak_ptr<StoreWrites> writes, uint64_t id) : writes_(std::move(writes)), id_(id) {}
        std::weak_ptr<StoreWrites> writes_;
        uint64_t id_ = 0;
    };

    // A write of the run `ctx` belongs to, described for the warning if it never finishes
    // ("scheduling a notification"). Main thread.
    [[nodiscard]] static Write begin(JSCContext* ctx, std::string description);

    // Main thread. Calls `done` once no write is pending (at once when none is), or when
    // `wait` has passed, with the descriptions of the writes that are still pending then.
    void whenFinished(std::chrono::milliseconds wait, std::function<void(std::vector<std::string> unfinished)> done);

    // As a state of the run's scope: nothing waits any more once the run was cleaned up.
    void runDidEnd();

private:
    void finished(uint64_t id);
    void answer(bool timedOut);

    uint64_t nextId_ = 1;
    std::map<uint64_t, std::string> pending_;
    std::vector<std::function<void(std::vector<std::string>)>> waiting_;
    unsigned timer_ = 0;
};

}  // namespace velmora

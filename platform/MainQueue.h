#pragma once
// The main queue: work posted from any thread runs on the main thread's GLib main
// context, first in, first out, after the current work has returned control.

#include <functional>

namespace velmora::platform {

class MainQueue {
public:
    using Work = std::function<void()>;

    // Queues `work` to run on the main context. Safe from any thread.
    static void async(Work work);

    // True on the thread that owns the default main context (the one that first
    // called `async` or `markMainThread`).
    static bool isMainThread();
    // Declares the calling thread the main thread; called once at process start.
    static void markMainThread();

    // Runs the main context until `done` returns true or `timeoutMs` passes; returns
    // `done()`. For tools and tests that drive the loop themselves.
    static bool runUntil(const std::function<bool()>& done, int timeoutMs);
    // Runs whatever is ready now, without blocking.
    static void drain();
};

}  // namespace velmora::platform

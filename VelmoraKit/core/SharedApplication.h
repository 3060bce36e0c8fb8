#pragma once
// The process's application object, when the process is the app: what bridges may
// ask of the app itself. Extensions and headless tools have none.
//
// The app registers its own at start (over its Gtk::Application); everything else
// reads `shared()` at the moment it needs it and does nothing when there is none.
// Main thread only.

#include <memory>

namespace velmora {

class SharedApplication {
public:
    virtual ~SharedApplication() = default;

    // Moves the app to the background (its windows out of the way); the app keeps
    // running.
    virtual void suspend() = 0;

    static std::shared_ptr<SharedApplication> shared();
    static void setShared(std::shared_ptr<SharedApplication> application);
};

}  // namespace velmora

/*
 * Holds the process's one shared pointer to the module sources, swapped and copied out under a
 * mutex.
 */
#include "VelmoraKit/runtime/ModuleSources.h"

#include <mutex>

namespace velmora {
namespace {
std::mutex& sourcesMutex() {
    // Built on first use, so even another file's static initializer can lock it.
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<const ModuleSources>& sourcesStorage() {
    static std::shared_ptr<const ModuleSources> sources;
    return sources;
}
}  // namespace

std::shared_ptr<const ModuleSources> ModuleSources::current() {
    std::lock_guard lock(sourcesMutex());
    // Copied before the lock is released; the caller's copy keeps its sources alive after a later
    // setCurrent.
    return sourcesStorage();
}

void ModuleSources::setCurrent(std::shared_ptr<const ModuleSources> sources) {
    std::lock_guard lock(sourcesMutex());
    sourcesStorage() = std::move(sources);
}

}  // namespace velmora

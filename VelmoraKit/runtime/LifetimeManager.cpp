#include "VelmoraKit/runtime/LifetimeManager.h"

namespace velmora {

void LifetimeManager::keepAlive(std::shared_ptr<void> object) {
    std::lock_guard lock(mutex_);
    objects_.push_back(std::move(object));
}

void LifetimeManager::removeAll() {
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(objects_);
    }
    // Released outside the lock: a destructor may keep something alive again.
}

std::size_t LifetimeManager::count() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
}

std::vector<std::shared_ptr<void>> LifetimeManager::objectsKeptAlive() const {
    std::lock_guard lock(mutex_);
    return objects_;
}

}  // namespace velmora

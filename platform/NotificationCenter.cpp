#include "platform/NotificationCenter.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::platform {

namespace detail {

struct NotificationObserver {
    std::string name;
    const void* object;
    NotificationCenter::Callback callback;
    // Held while the callback runs, so invalidation from another thread waits for it;
    // recursive so a callback may end its own observation.
    std::recursive_mutex mutex;
    bool active = true;
};

struct NotificationCenterState {
    std::mutex mutex;
    std::vector<std::shared_ptr<NotificationObserver>> observers;

    void remove(const std::shared_ptr<NotificationObserver>& observer) {
        std::lock_guard lock(mutex);
        std::erase(observers, observer);
    }
};

}  // namespace detail

NotificationToken::NotificationToken(std::shared_ptr<detail::NotificationObserver> observer,
                                     std::weak_ptr<detail::NotificationCenterState> center)
    : observer_(std::move(observer)), center_(std::move(center)) {}

NotificationToken::NotificationToken(NotificationToken&& other) noexcept
    : observer_(std::move(other.observer_)), center_(std::move(other.center_)) {}

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        invalidate();
        observer_ = std::move(other.observer_);
        center_ = std::move(other.center_);
    }
    return *this;
}

NotificationToken::~NotificationToken() {
    invalidate();
}

void NotificationToken::invalidate() {
    auto observer = std::move(observer_);
    if (!observer) return;
    {
        std::lock_guard lock(observer->mutex);
        observer->active = false;
    }
    if (auto center = center_.lock()) center->remove(observer);
    center_.reset();
}

bool NotificationToken::isActive() const {
    return observer_ != nullptr;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<detail::NotificationCenterState>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // lives for the process; posts may come during exit
    return *center;
}

NotificationToken NotificationCenter::observe(std::string name, const void* object, Callback callback) {
    auto observer = std::make_shared<detail::NotificationObserver>();
    observer->name = std::move(name);
    observer->object = object;
    observer->callback = std::move(callback);
    {
        std::lock_guard lock(state_->mutex);
        state_->observers.push_back(observer);
    }
    return NotificationToken(observer, state_);
}

void NotificationCenter::post(const std::string& name, const void* object, std::any userInfo) {
    std::vector<std::shared_ptr<detail::NotificationObserver>> matching;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& observer : state_->observers) {
            if (!observer->name.empty() && observer->name != name) continue;
            if (observer->object && observer->object != object) continue;
            matching.push_back(observer);
        }
    }
    const Notification notification{name, object, std::move(userInfo)};
    for (const auto& observer : matching) {
        std::lock_guard lock(observer->mutex);
        if (observer->active && observer->callback) observer->callback(notification);
    }
}

}  // namespace velmora::platform

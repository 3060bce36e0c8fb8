/*
 * Keeps a list of observers for each centre and delivers posted notifications to them on the
 * posting thread. A post copies the matching observers under the centre's lock, releases it, then
 * runs each callback under that observer's own lock, so a callback may itself register, post or
 * invalidate. Tokens share ownership of their observer but refer weakly to the centre's state, so
 * a token can outlive its centre. A separate table, under one lock for all centres, holds start
 * functions until a registration for their name releases them.
 */
#include "platform/NotificationCenter.h"
#include "platform/NotificationDemand.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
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
    // Checked and cleared under `mutex`. A post may have copied this observer before it was taken
    // off the list, so removal alone would not stop that call.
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

namespace {

// What each centre has been asked to start on demand, and the names observed so far.
struct Demand {
    std::set<std::string> observedNames;
    bool everyNameObserved = false;
    std::multimap<std::string, std::function<void()>> waiting;
};

std::mutex demandMutex;

// Callers hold `demandMutex` for as long as they use the map or a record in it. Records are keyed
// by address, so a centre's record must go with it, or a new centre at the same address would
// inherit its observed names.
std::map<const NotificationCenter*, Demand>& demands() {
    static auto* all = new std::map<const NotificationCenter*, Demand>;  // outlives every centre
    return *all;
}

Demand& demandOf(const NotificationCenter& center) { return demands()[&center]; }

void forgetDemand(const NotificationCenter& center) { demands().erase(&center); }

// Runs, outside every lock, what waited for an observer of `name` ("" observes them all).
void startWatchersFor(const NotificationCenter& center, const std::string& name) {
    std::vector<std::function<void()>> starting;
    {
        std::lock_guard lock(demandMutex);
        Demand& demand = demandOf(center);
        if (name.empty()) {
            // Nothing can be waiting here: once every name is observed, `whenObserved` runs its
            // function directly instead of storing it.
            if (demand.everyNameObserved) return;
            demand.everyNameObserved = true;
            for (auto& entry : demand.waiting) starting.push_back(std::move(entry.second));
            demand.waiting.clear();
        } else {
            if (!demand.observedNames.insert(name).second) return;
            auto [first, last] = demand.waiting.equal_range(name);
            for (auto it = first; it != last; ++it) starting.push_back(std::move(it->second));
            demand.waiting.erase(first, last);
        }
    }
    for (auto& start : starting) start();
}

}  // namespace

// A name stays observed after its observers have gone, so a later call for it still runs `start`
// at once.
void whenObserved(NotificationCenter& center, const std::string& name, std::function<void()> start) {
    {
        std::lock_guard lock(demandMutex);
        Demand& demand = demandOf(center);
        if (!demand.everyNameObserved && !demand.observedNames.contains(name)) {
            demand.waiting.emplace(name, std::move(start));
            return;
        }
    }
    start();
}

NotificationToken::NotificationToken(std::shared_ptr<detail::NotificationObserver> observer,
                                     std::weak_ptr<detail::NotificationCenterState> center)
    : observer_(std::move(observer)), center_(std::move(center)) {}

NotificationToken::NotificationToken(NotificationToken&& other) noexcept
    : observer_(std::move(other.observer_)), center_(std::move(other.center_)) {}

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        // Ends the observation held so far before taking the other, waiting for its callback if
        // that is running on another thread.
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
    // Emptying the token first makes a repeated call return at the next line, even one made from
    // inside the callback.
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

NotificationCenter::~NotificationCenter() {
    std::lock_guard lock(demandMutex);
    forgetDemand(*this);
}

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
    // Comes after the observer is on the list, so a notification posted by a start function
    // already reaches it.
    startWatchersFor(*this, observer->name);
    return NotificationToken(observer, state_);
}

void NotificationCenter::post(const std::string& name, const void* object, std::any userInfo) {
    // The copy keeps each observer alive through its call and fixes who is called: one registered
    // during this post has to wait for the next.
    std::vector<std::shared_ptr<detail::NotificationObserver>> matching;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& observer : state_->observers) {
            if (!observer->name.empty() && observer->name != name) continue;
            // Senders are compared by address. A post with a null sender reaches just the
            // observers that named no sender.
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

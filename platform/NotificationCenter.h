#pragma once
// In-process notifications: observers register a callback for a name (and optionally
// one sender) and keep the returned token; releasing the token ends the observation.
// Posting calls every matching observer synchronously on the posting thread.

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace velmora::platform {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender's identity, or null
    std::any userInfo;
};

namespace detail {
struct NotificationObserver;
struct NotificationCenterState;
}  // namespace detail

// Ends its observation when released or invalidated. After `invalidate()` returns (or
// the destructor has run) the callback is never called again; a callback already
// running on another thread is waited for. Invalidating from inside its own callback
// is allowed.
class NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(NotificationToken&& other) noexcept;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;
    ~NotificationToken();

    void invalidate();
    bool isActive() const;

private:
    friend class NotificationCenter;
    NotificationToken(std::shared_ptr<detail::NotificationObserver> observer,
                      std::weak_ptr<detail::NotificationCenterState> center);
    std::shared_ptr<detail::NotificationObserver> observer_;
    std::weak_ptr<detail::NotificationCenterState> center_;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // An empty `name` observes every name; a null `object` every sender.
    [[nodiscard]] NotificationToken observe(std::string name, const void* object, Callback callback);
    void post(const std::string& name, const void* object = nullptr, std::any userInfo = {});

private:
    std::shared_ptr<detail::NotificationCenterState> state_;
};

}  // namespace velmora::platform

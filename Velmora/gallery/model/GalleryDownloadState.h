#pragma once
// The one value of a gallery view model that changes while it is shown: whether its
// script is downloading. Download buttons follow it: an observer hears the current value
// at once and every change after, until its subscription is released. Main thread only.

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class GalleryDownloadButtonStateProvider {
public:
    using Subscription = std::shared_ptr<void>;

    virtual ~GalleryDownloadButtonStateProvider() = default;

    bool isDownloading() const { return isDownloading_; }
    void setDownloading(bool downloading);
    // Calls `observer` with the current value now and with every change while the returned
    // subscription is held.
    [[nodiscard]] Subscription observeDownloading(std::function<void(bool)> observer);

private:
    struct Observer {
        std::function<void(bool)> callback;
    };
    bool isDownloading_ = false;
    std::vector<std::weak_ptr<Observer>> observers_;
};

}  // namespace velmora

/*
 * Tells download buttons about a changing flag through weak references: the caller's subscription
 * is the sole lasting owner of its observer, so dropping it is all that unsubscribing takes.
 */
#include "Velmora/gallery/model/GalleryDownloadState.h"

#include <algorithm>

namespace velmora {

// Does not compare with the old value, so setting the same one again notifies again.
void GalleryDownloadButtonStateProvider::setDownloading(bool downloading) {
    isDownloading_ = downloading;
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    // A copy: an observer may subscribe or release while it is told.
    auto observers = observers_;
    // The lock keeps an observer alive through its own call, even if it drops its subscription
    // there.
    for (const auto& weak : observers)
        if (auto observer = weak.lock()) observer->callback(downloading);
}

GalleryDownloadButtonStateProvider::Subscription GalleryDownloadButtonStateProvider::observeDownloading(
    std::function<void(bool)> callback) {
    auto observer = std::make_shared<Observer>(Observer{std::move(callback)});
    observers_.push_back(observer);
    // Runs before the caller holds the subscription, so the callback cannot rely on having it yet.
    observer->callback(isDownloading_);
    return observer;
}

}  // namespace velmora

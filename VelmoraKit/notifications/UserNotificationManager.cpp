/*
 * Keeps an in-memory picture of the pending script notifications and sends changes to the
 * notification centre. A refresh reads the requests on the centre's work queue, groups them there,
 * then swaps the result in on the main queue and calls the observers. The member state is touched
 * only on the calling thread and in main-queue blocks, so work-queue code uses captured copies and
 * a weak pointer to the manager. Renaming ends in a refresh of its own; scheduling and removal do
 * not, so the grouped list shows their effect only after another refresh.
 */
#include "VelmoraKit/notifications/UserNotificationManager.h"

#include "VelmoraKit/notifications/RunScriptURL.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"
#include "platform/KeptAsideNotices.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include <glib.h>

#include <cstdio>
#include <utility>

namespace velmora {

using platform::MainQueue;
using platform::NotificationAuthorizationStatus;
using platform::NotificationRequest;
using platform::UserNotificationCenter;

// The constructor is private, which rules out std::make_shared. A shared_ptr has to own the
// object, because refresh, the authorizing schedule and the rename take weak_from_this, which
// would otherwise be empty and make their later steps do nothing.
std::shared_ptr<UserNotificationManager> UserNotificationManager::make(std::shared_ptr<UserNotificationCenter> center) {
    return std::shared_ptr<UserNotificationManager>(new UserNotificationManager(std::move(center)));
}

void UserNotificationManager::refresh() {
    std::weak_ptr<UserNotificationManager> weak = weak_from_this();
    // Copies of the two shared pointers are captured instead of `this`: the manager may be
    // released while the work waits, and lastRead_ may be replaced on the main queue while the
    // work runs.
    auto center = center_;
    auto lastRead = lastRead_;
    UserNotificationCenter::workQueue().addOperation([weak, center, lastRead] {
        // Exactly one of two outcomes reaches the main queue: `pending` holds a list, which may be
        // empty, and `failure` is none, or `pending` is none and `failure` holds a text. An empty
        // list therefore means nothing is scheduled, not that reading failed.
        std::optional<std::vector<NotificationRequest>> pending;
        std::optional<std::string> failure;
        try {
            pending = center->pendingRequests();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure) {
            // The requests read last stay, and go back into the store in place of what
            // could not be read (kept aside for a person to look at), so they are still
            // delivered and every process lists them again.
            try {
                // Keeping it aside leaves the notice, which waits in a file until the user
                // has seen it, a relaunch too.
                center->replaceUnreadableStore(*lastRead);
                // Reading again, instead of using lastRead directly, shows what the store now
                // holds. The failure is cleared only after this read succeeds; if either step
                // throws, the text of the first read is what readFailure reports and the newer
                // error is only logged.
                pending = center->pendingRequests();
                failure.reset();
            } catch (const std::exception& error) {
                g_warning("%s", error.what());
            }
        }
        // Requests that UserNotification::make turns down are missing from the groups but stay in
        // `pending`, and so in lastRead_. They are thus written back too if the store later has to
        // be replaced.
        std::vector<UserNotification> notifications;
        if (pending)
            for (const auto& request : *pending)
                if (auto n = UserNotification::make(request)) notifications.push_back(std::move(*n));
        auto grouped = GroupedUserNotification::groups(notifications);
        // Replaced on the main queue just before the observers hear of it, so the main
        // thread never reads the list while it changes. A store that cannot be read keeps
        // the list read last: it still says what was scheduled.
        MainQueue::async([weak, grouped = std::move(grouped), pending = std::move(pending), failure]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // The groups and the requests they came from change together. Without a list,
            // `grouped` was built from nothing, so storing it would empty the screens.
            if (pending) {
                self->grouped_ = std::move(grouped);
                self->lastRead_ = std::make_shared<const std::vector<NotificationRequest>>(std::move(*pending));
            }
            // Assigned on success as well, which clears the text of an earlier failure. Observers
            // are told in both cases and can ask readFailure during the call, since it is set
            // before them.
            self->readFailure_ = failure;
            self->tellObservers();
        });
    });
}

void UserNotificationManager::tellObservers() {
    for (auto& [key, observation] : observations_) {
        // The lock keeps the observer alive for the length of its call.
        auto observer = observation.lock();
        if (!observer) continue;  // released without removing itself: skipped
        observer->userNotificationManagerDidUpdate(*this, grouped_);
    }
}

void UserNotificationManager::addObserver(const std::shared_ptr<UserNotificationManagerObserver>& observer) {
    // The address is the key, so adding the same object twice leaves one entry. If a new observer
    // is allocated where a released one used to be, its entry takes over the expired one.
    observations_[observer.get()] = observer;
}

void UserNotificationManager::removeObserver(const std::shared_ptr<UserNotificationManagerObserver>& observer) {
    // Erasing an address that is not registered does nothing.
    observations_.erase(observer.get());
}

void UserNotificationManager::scheduleAuthorizingIfNecessary(std::vector<NotificationRequest> requests,
                                                             Completion completion) {
    // Waiting for the status does not keep the manager alive.
    std::weak_ptr<UserNotificationManager> weak = weak_from_this();
    platform::getNotificationAuthorizationStatus(
        [weak, requests = std::move(requests), completion = std::move(completion)](
            NotificationAuthorizationStatus status, std::optional<std::string> error) mutable {
            // The error is looked at before the status, so a failed query is reported with the
            // platform's text whatever status came with it.
            if (error) {
                completion(UserNotificationManagerError{UserNotificationManagerError::Case::failedAuthorizing, *error});
                return;
            }
            switch (status) {
            case NotificationAuthorizationStatus::authorized:
                // This is the only branch that reaches the store. The requests and the completion
                // are moved on, which is why the lambda is mutable; each branch returns, so the
                // completion is not used after the move.
                if (auto self = weak.lock()) self->schedule(std::move(requests), std::move(completion));
                return;
            case NotificationAuthorizationStatus::denied:
                completion(UserNotificationManagerError{UserNotificationManagerError::Case::authorizationDenied, {}});
                return;
            default:
                completion(UserNotificationManagerError{UserNotificationManagerError::Case::unknownAuthorizationStatus, {}});
            }
        });
}

void UserNotificationManager::schedule(std::vector<NotificationRequest> requests, Completion completion) {
    if (requests.empty()) {
        // An empty batch counts as success and completes at once, before this method returns and
        // on the caller's thread, unlike a real batch, which completes later on the main queue.
        completion(std::nullopt);
        return;
    }
    auto center = center_;
    // The work holds the centre and not the manager, so a batch already queued is carried out, and
    // its completion called, even if the manager is released meanwhile.
    UserNotificationCenter::workQueue().addOperation([center, requests = std::move(requests), completion]() {
        std::optional<UserNotificationManagerError> failure;
        // One at a time: a refused request stops the batch, the ones before it stay.
        for (const auto& request : requests) {
            try {
                center->add(request);
            } catch (const std::exception& error) {
                failure = UserNotificationManagerError{UserNotificationManagerError::Case::failedAddingRequest, error.what()};
                // With requests A, B and C where B is refused, A stays scheduled, C is not tried
                // and the completion gets B's error text. A caller that retries must allow for A
                // being there already.
                break;
            }
        }
        MainQueue::async([completion, failure] { completion(failure); });
    });
}

void UserNotificationManager::removePendingNotifications(std::vector<std::string> identifiers,
                                                         std::function<void(const std::string&)> failed) {
    auto center = center_;
    UserNotificationCenter::workQueue().addOperation([center, identifiers = std::move(identifiers), failed] {
        try {
            center->removePending(identifiers);
        } catch (const std::exception& error) {
            g_warning("Could not remove pending notifications: %s", error.what());
            // The text is copied because the exception is gone by the time the main queue runs the
            // block. Success is not reported to the caller at all.
            if (failed) MainQueue::async([failed, message = std::string(error.what())] { failed(message); });
        }
    });
}

std::optional<UserNotificationManager::StoreNotice> UserNotificationManager::takeStoreNotice() {
    // The notice is looked up by the store's location and not in this object, so a manager made
    // after a relaunch can hand out one left by a refresh before it.
    auto notice = platform::KeptAsideNotices::forStore(center_->storeURL())
                      .take(platform::UserNotificationCenter::keptAsideNoticeStore);
    if (!notice) return std::nullopt;
    return StoreNotice{notice->problem, notice->keptAs};
}

void UserNotificationManager::removeDeliveredNotifications(std::vector<std::string> identifiers) {
    auto center = center_;
    UserNotificationCenter::workQueue().addOperation([center, identifiers = std::move(identifiers)] {
        try {
            center->removeDelivered(identifiers);
        } catch (const std::exception& error) {
            g_warning("Could not remove delivered notifications: %s", error.what());
        }
    });
}

void UserNotificationManager::renameNotification(const std::string& oldName, const std::string& newName) {
    std::weak_ptr<UserNotificationManager> weak = weak_from_this();
    auto center = center_;
    platform::getNotificationAuthorizationStatus([weak, center, oldName, newName](NotificationAuthorizationStatus status,
                                                                                   std::optional<std::string> error) {
        // Without authorization the method ends here, so no refresh follows and observers hear
        // nothing.
        if (error || status != NotificationAuthorizationStatus::authorized) return;
        UserNotificationCenter::workQueue().addOperation([weak, center, oldName, newName] {
            std::vector<NotificationRequest> pending;
            try {
                pending = center->pendingRequests();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "Could not rename notifications: %s\n", error.what());
                return;
            }
            for (const auto& request : pending) {
                // Entries that are not the app's own pass through info.custom and come back out of
                // rawRepresentation, so the rewrite keeps them.
                auto info = UserNotificationUserInfo::fromRawRepresentation(request.content.userInfo);
                std::optional<std::string> linked;
                if (info.openURL) linked = RunScriptURL::scriptName(*info.openURL);
                // The link and the rich content's script are compared separately, and only the one
                // that matches is changed. Renaming "Backup" to "Save" in a request that links to
                // "Backup" but shows "Report" changes the link and leaves "Report".
                const bool urlMatches = linked && RunScriptURL::canonicallyEqual(*linked, oldName);
                const bool nameMatches = info.scriptName && RunScriptURL::canonicallyEqual(*info.scriptName, oldName);
                if (!urlMatches && !nameMatches) continue;
                if (urlMatches) info.openURL = URLSchemeCreator::urlForRunningScript(newName);
                if (nameMatches) info.scriptName = newName;
                // Copying the whole request keeps its identifier and trigger; only the user info
                // differs.
                NotificationRequest replacement = request;
                replacement.content.userInfo = info.rawRepresentation();
                try {
                    center->add(replacement);
                } catch (const std::exception& e) {
                    // The rename goes on with the next request.
                    g_warning("Could not rewrite notification %s: %s", request.identifier.c_str(), e.what());
                }
            }
            // Back to the main queue, because refresh reads lastRead_, which is replaced there.
            // This runs even if no request matched.
            MainQueue::async([weak] {
                if (auto self = weak.lock()) self->refresh();
            });
        });
    });
}

}  // namespace velmora

/*
 * Schedules notification requests and cleans up after them through an abstract scheduler. Both
 * sending paths note the identifiers before the requests are moved away, because those identifiers
 * are what a later removal needs. A save uses them at once if adding fails, while the test sender
 * holds them until its next send or its destruction. Error kinds are mapped to alerts separately,
 * for the caller to show.
 */
#include "Velmora/notifications/model/NotificationSaving.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

void saveNotificationRequests(const std::shared_ptr<NotificationScheduling>& scheduling,
                              std::vector<platform::NotificationRequest> requests,
                              std::vector<std::string> identifiersToReplace, NotificationScheduling::Completion done) {
    std::vector<std::string> added;
    for (const auto& request : requests) added.push_back(request.identifier);
    // The callback owns the scheduler and both identifier lists, so they outlive this call. It
    // moves the lists out, which relies on completion happening once. New requests need
    // identifiers different from the replaced ones, or the removal after a successful add would
    // take the new ones out too.
    scheduling->scheduleAuthorizingIfNecessary(
        std::move(requests), [scheduling, added = std::move(added), replaced = std::move(identifiersToReplace),
                              done = std::move(done)](std::optional<UserNotificationManagerError> error) mutable {
            // Identifiers that were never added are ignored by the removal, so the whole
            // batch is taken back whatever point adding stopped at.
            if (error) scheduling->removePendingNotifications(std::move(added));
            else if (!replaced.empty()) scheduling->removePendingNotifications(std::move(replaced));
            if (done) done(error);
        });
}

NotificationEditorAlert schedulingErrorAlert(const UserNotificationManagerError& error) {
    using Case = UserNotificationManagerError::Case;
    switch (error.kind) {
    case Case::failedAddingRequest:
        return {localized(Localizable::addNotificationFailedAddingNotificationRequestAlertTitle()),
                localized(Localizable::addNotificationFailedAddingNotificationRequestAlertMessage())};
    case Case::authorizationDenied:
        // The extra flag is what makes this alert offer the notification settings; the other
        // alerts leave it at its default.
        return {localized(Localizable::addNotificationAuthorizationDeniedAlertTitle()),
                localized(Localizable::addNotificationAuthorizationDeniedAlertMessage()), true};
    case Case::failedAuthorizing:
    case Case::unknownAuthorizationStatus: break;
    }
    return {localized(Localizable::addNotificationFailedAuthorizingAlertTitle()),
            localized(Localizable::addNotificationFailedAuthorizingAlertMessage())};
}

TestNotificationSender::~TestNotificationSender() {
    if (!previous_.empty()) scheduling_->removeDeliveredNotifications(std::move(previous_));
}

void TestNotificationSender::send(std::vector<platform::NotificationRequest> requests, NotificationScheduling::Completion done) {
    // The exchange empties the list before the new identifiers go in. After sending "a" and then
    // "b", "a" has been taken off and only "b" is remembered.
    if (!previous_.empty()) scheduling_->removeDeliveredNotifications(std::exchange(previous_, {}));
    for (const auto& request : requests) previous_.push_back(request.identifier);
    // The callback captures `done` but not the sender, so completion may arrive after the sender
    // is gone.
    scheduling_->scheduleAuthorizingIfNecessary(std::move(requests), [done = std::move(done)](auto error) {
        if (done) done(error);
    });
}

}  // namespace velmora

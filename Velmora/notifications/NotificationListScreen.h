#pragma once
// The scheduled script notifications still pending, one section per script with one row
// per notification, and last the notifications the editor cannot represent. Activating a
// row of a script that exists edits it; a row's context menu (or the Delete key on it)
// removes its pending requests; the add button adds one. The list is rebuilt on a queue
// of its own whenever the manager refreshes or the scripts change, and shows the empty
// view when there is nothing.
//
// With a script it lists only that script's notifications, and new ones are for that
// script. Also where the app opens it: a script's settings and the app settings' row.

#include "Velmora/notifications/model/NotificationListSections.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/SectionedListScreen.h"
#include "VelmoraKit/notifications/UserNotificationManager.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "platform/OperationQueue.h"

namespace velmora {

class NotificationListScreen : public ui::SectionedListScreen,
                               public UserNotificationManagerObserver,
                               public FileRepresentationWatcherObserver {
public:
    NotificationListScreen(std::shared_ptr<FileRepresentationWatcher> watcher,
                           std::shared_ptr<UserNotificationManager> manager, FileRepresentationPtr fileRepresentation = nullptr);
    ~NotificationListScreen() override;
    void viewDidAppear() override;

    const std::vector<NotificationListSectionModel>& sectionModels() const { return sectionModels_; }

    void userNotificationManagerDidUpdate(UserNotificationManager& manager,
                                          const std::vector<GroupedUserNotification>& notifications) override;
    // On any thread: queues a rebuild with the manager's current list.
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;

    void addNotification();

private:
    void queueRefresh(std::vector<GroupedUserNotification> groups);
    void setSectionModels(std::vector<NotificationListSectionModel> sections);
    void showSections();
    void edit(const NotificationListCellModel& cell);
    void remove(const std::vector<std::string>& identifiers);
    void presentEditor(FileRepresentationPtr script, std::optional<GroupedUserNotification> group, bool canPickScript);

    std::shared_ptr<FileRepresentationWatcher> watcher_;
    std::shared_ptr<UserNotificationManager> manager_;
    FileRepresentationPtr fileRepresentation_;
    std::vector<NotificationListSectionModel> sectionModels_;
    bool registered_ = false;
    std::shared_ptr<platform::OperationQueue> refreshListQueue_ =
        std::make_shared<platform::OperationQueue>(1, "notification-list");
};

// Pushes the list of every script's notifications on `stack` (the app settings' row).
void showNotificationList(ui::NavigationStack& stack, std::shared_ptr<FileRepresentationWatcher> watcher,
                          std::shared_ptr<UserNotificationManager> manager);
// Pushes the list of `script`'s notifications on `stack` (a script's settings).
void showNotificationListForScript(ui::NavigationStack& stack, const FileRepresentationPtr& script,
                                   std::shared_ptr<FileRepresentationWatcher> watcher,
                                   std::shared_ptr<UserNotificationManager> manager);

}  // namespace velmora

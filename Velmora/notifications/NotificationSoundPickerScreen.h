#pragma once
// The list from which the user chooses a notification's sound: every sound in the fixed
// order, the chosen one with a checkmark. Choosing a row moves the checkmark, previews
// the sound through the desktop's event sounds (the theme sound the notification will
// play; nothing for none and the default, and nothing where the theme has no such
// sound; a new preview cuts the running one off) and tells `didSelect` at once. There is
// no Done: the user goes Back.

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/notifications/UserNotificationSound.h"

#include <functional>

typedef struct _GSoundContext GSoundContext;

namespace velmora {

class NotificationSoundPickerScreen : public ui::Screen {
public:
    explicit NotificationSoundPickerScreen(std::optional<UserNotificationSound> selectedSound);
    ~NotificationSoundPickerScreen() override;
    Gtk::Widget& view() override { return scroller_; }

    std::function<void(UserNotificationSound)> didSelect;
    const std::optional<UserNotificationSound>& selectedSound() const { return selectedSound_; }

private:
    void reload();
    void playPreview(UserNotificationSound sound);

    std::vector<UserNotificationSound> sounds_ = UserNotificationSound::allCases();
    std::optional<UserNotificationSound> selectedSound_;
    GRef<GSoundContext> player_;
    GRef<GCancellable> preview_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
};

}  // namespace velmora

#pragma once
// The screen kit every screen of the app is built from. A screen owns its root widget
// and what it decides (a plain model object); the kit shows screens in three ways:
//
//   NavigationStack   push/pop inside a tab or a presented window; its bar shows the
//                     top screen's title (or title widget), its bar buttons and Back.
//   present()         a transient modal window holding a NavigationStack with the
//                     screen as root; the dismissal callback runs exactly once,
//                     whichever way the window goes (Close, Escape, dismiss()).
//   AlertWindow,      a small modal alert with text fields and buttons, and a popover
//   ActionSheet       menu anchored at the widget that asked for it.
//
// Rules kept by every screen: icon-only buttons get an accessible label and a tooltip
// (`labelIconButton`), texts a test reads get a stable accessible description, and no
// screen outlives its widgets' owner (screens are held by shared_ptr through the stack
// or the presentation that shows them).

#include "platform/GRef.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::ui {

class NavigationStack;

class Screen : public std::enable_shared_from_this<Screen> {
public:
    explicit Screen(Glib::ustring title = {});
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The screen's root widget, built in the constructor of the subclass.
    virtual Gtk::Widget& view() = 0;

    const Glib::ustring& title() const { return title_; }
    void setTitle(const Glib::ustring& title);
    // A widget shown in place of the title text (owned by the screen); null for the text.
    void setTitleWidget(Gtk::Widget* widget);
    Gtk::Widget* titleWidget() const { return titleWidget_; }

    // Bar buttons shown while this screen is on top (owned by the screen).
    void addStartButton(Gtk::Widget& button);
    void addEndButton(Gtk::Widget& button);
    const std::vector<Gtk::Widget*>& startButtons() const { return startButtons_; }
    const std::vector<Gtk::Widget*>& endButtons() const { return endButtons_; }
    // Whether the bar offers Back while this screen is above another one (default true).
    bool showsBackButton() const { return showsBackButton_; }
    void setShowsBackButton(bool shows) { showsBackButton_ = shows; }

    // Whether the screen ends itself with a Close button of its own (`addCloseButton`):
    // presented, its window then shows no second close control in its title bar.
    bool closesItself() const { return closesItself_; }
    void setClosesItself(bool closes) { closesItself_ = closes; }

    // The stack this screen is on, or null.
    NavigationStack* navigationStack() const { return stack_; }
    // The window this screen is shown in, or null while it is not shown.
    Gtk::Window* window() const;

    // Called when the screen becomes the top of its stack and when it stops being it.
    virtual void viewDidAppear() {}
    virtual void viewDidDisappear() {}

private:
    friend class NavigationStack;
    Glib::ustring title_;
    Gtk::Widget* titleWidget_ = nullptr;
    std::vector<Gtk::Widget*> startButtons_, endButtons_;
    // By the time these go, a subclass's member buttons are gone as C++ objects: the
    // GObjects go with these references.
    std::vector<GRef<GtkWidget>> heldButtons_;
    bool showsBackButton_ = true;
    bool closesItself_ = false;
    NavigationStack* stack_ = nullptr;
};

// A screen around a widget the caller builds (for small screens and tests).
class WidgetScreen : public Screen {
public:
    WidgetScreen(Glib::ustring title, Gtk::Widget& content) : Screen(std::move(title)), content_(content) {}
    Gtk::Widget& view() override { return content_; }

private:
    Gtk::Widget& content_;
};

// Sets the name a screen reader speaks for a widget.
void setAccessibleLabel(Gtk::Widget& widget, const Glib::ustring& label);
// Keeps a mark that is only for the eye (an icon beside a named control's text, a row's
// disclosure arrow) from screen readers, which would speak it by its widget type.
void hideFromScreenReaders(Gtk::Widget& widget);
// Sets a label's text; while the text is empty, screen readers skip the label, which
// they would otherwise read by its widget type.
void setLabelText(Gtk::Label& label, const Glib::ustring& text);
// Gives an icon-only button the name a screen reader speaks and the same tooltip.
void labelIconButton(Gtk::Widget& button, const Glib::ustring& label);
// Makes an icon-only button in one step.
Gtk::Button* makeIconButton(const Glib::ustring& iconName, const Glib::ustring& label);
// Hides a window that is done with for good and takes it out of GTK's list of windows
// at once; the returned reference keeps the object for its C++ owner, which must hold it
// until after the window's wrapper is gone. GTK 4.8 takes a hidden window's accessible
// off the accessibility bus but keeps listing the window, and when a screen reader asks
// for a window past the visible ones (one went after it counted them) GTK answers with
// the last window of that list: a hidden one there made GTK build its answer from a null
// object path and the app crashed. Owners used to let go of such windows only on the next
// idle, and a screen reader's steady questions can hold that off.
[[nodiscard]] GRef<GtkWindow> withdrawWindow(Gtk::Window& window);
// Adds a key shortcut (GTK's trigger text, e.g. "<Control>r" or "a|b") that runs `action`.
void addShortcut(Gtk::ShortcutController& controller, const char* trigger, std::function<void()> action);

}  // namespace velmora::ui

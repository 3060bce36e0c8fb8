#pragma once
// Modal presentation: a screen shown in a transient modal window above another window,
// inside a NavigationStack whose bar is the window's title bar. Closing the window by
// its close button or Escape is the interactive dismissal; `dismiss()` is the
// programmatic one. Either way the window goes and the dismissal callback runs once.
//
//   auto shown = ui::present(parentWindow, screen, ui::PresentationStyle::sheet,
//                            [] { /* after it is gone */ });
//   shown->dismiss();   // or let the user close it
//
// A presentation keeps itself (and its screen) alive while it shows. The windows an
// app presents form a chain: `topWindow(main)` is the window a new alert belongs on,
// and `dismissPresented(main, then)` closes the chain above `main` before `then` runs.

#include "Velmora/ui/NavigationStack.h"

namespace velmora::ui {

enum class PresentationStyle {
    sheet,       // a window of the sheet size over its parent
    formSheet,   // a smaller form
    fullScreen,  // as large as its parent
};

class Presentation : public std::enable_shared_from_this<Presentation> {
public:
    ~Presentation();
    // Closes the window; the dismissal callback runs (once) after it is hidden.
    void dismiss();
    // Asked before the user's own dismissal (the close button, Escape); false keeps the
    // window. `dismiss()` does not ask.
    std::function<bool()> shouldDismiss;
    bool isDismissed() const { return dismissed_; }

    Gtk::Window& window() { return window_; }
    NavigationStack& navigationStack() { return *stack_; }
    Gtk::Window* parent() const { return parent_; }

private:
    friend std::shared_ptr<Presentation> present(Gtk::Window&, std::shared_ptr<Screen>, PresentationStyle,
                                                 std::function<void()>);
    Presentation() = default;
    void finish();

    // Holds the window once it is dismissed and out of GTK's list; declared before it, so
    // it lets go only after the window's wrapper.
    GRef<GtkWindow> dismissedWindow_;
    Gtk::Window window_;
    std::unique_ptr<NavigationStack> stack_;
    Gtk::Window* parent_ = nullptr;
    std::function<void()> didDismiss_;
    std::shared_ptr<Presentation> keepAlive_;
    bool dismissed_ = false;
};

std::shared_ptr<Presentation> present(Gtk::Window& parent, std::shared_ptr<Screen> screen, PresentationStyle style,
                                      std::function<void()> didDismiss = {});

// The window presented on `window`, or null.
Presentation* presentedOn(Gtk::Window& window);
// The last window of the chain of presentations and alerts above `window` (itself when none).
Gtk::Window& topWindow(Gtk::Window& window);
// Dismisses every presentation above `window`, top first, then runs `then`.
void dismissPresented(Gtk::Window& window, std::function<void()> then);

// Runs `callback` once however often `operator()` is called; for dismissal callbacks.
class Once {
public:
    Once() = default;
    explicit Once(std::function<void()> callback) : callback_(std::move(callback)) {}
    void operator()() {
        if (auto callback = std::move(callback_)) {
            callback_ = nullptr;
            callback();
        }
    }
    bool pending() const { return static_cast<bool>(callback_); }

private:
    std::function<void()> callback_;
};

}  // namespace velmora::ui

#pragma once
// A stack of screens under one bar: push shows a screen above the current one with a
// Back button, pop returns to the one below. The bar follows the top screen: its
// title (or title widget), its start and end buttons. Used as a tab's content and as
// the content of every presented window.

#include "Velmora/ui/Screen.h"

namespace velmora::ui {

class NavigationStack : public Gtk::Box {
public:
    explicit NavigationStack(std::shared_ptr<Screen> root);
    ~NavigationStack() override;

    void push(std::shared_ptr<Screen> screen);
    // Pops the top screen unless it is the root; false when there was nothing to pop.
    bool pop();
    void popToRoot();
    // Replaces every screen (the root too) with `screen`.
    void setRoot(std::shared_ptr<Screen> screen);

    Screen& top() const { return *screens_.back(); }
    Screen& root() const { return *screens_.front(); }
    std::size_t depth() const { return screens_.size(); }
    const std::vector<std::shared_ptr<Screen>>& screens() const { return screens_; }

    Gtk::HeaderBar& bar() { return bar_; }
    Gtk::Button& backButton() { return back_; }
    Gtk::Label& titleLabel() { return titleLabel_; }

    // The root screen's title shows elsewhere already (the tab that holds the stack is
    // named after it): while the root is on top, the bar does not repeat it.
    void setRootTitleShownElsewhere(bool shownElsewhere);

    // The bar is a window's title bar: it shows the window's close control while the top
    // screen has no Close of its own (a pushed page then still closes the window).
    void setBarIsTitleBar(bool isTitleBar);

    // Called by Screen when its title or bar items change.
    void screenDidChange(Screen& screen);
    // Called each time the top screen is shown: another screen came on top, or the top
    // one's title or bar items changed.
    void setTopDidChange(std::function<void(Screen&)> callback) { topDidChange_ = std::move(callback); }

private:
    void showTop(Screen* previous);
    void detachBarItems(Screen& screen);

    std::vector<std::shared_ptr<Screen>> screens_;
    Gtk::HeaderBar bar_;
    Gtk::Button back_;
    Gtk::Label titleLabel_;
    Gtk::Stack stack_;
    int counter_ = 0;
    bool rootTitleShownElsewhere_ = false;
    bool barIsTitleBar_ = false;
    std::function<void(Screen&)> topDidChange_;
};

}  // namespace velmora::ui

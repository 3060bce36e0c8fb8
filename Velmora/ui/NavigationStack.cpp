#include "Velmora/ui/NavigationStack.h"

#include "desktop/windows/PopoverNames.h"
#include "desktop/windows/ScrollBars.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora::ui {

Screen::Screen(Glib::ustring title) : title_(std::move(title)) {
    // The scrolled windows a screen builds, and those of rows and cells it adds later,
    // get named scroll bars as they show, and popovers named parts; installed once,
    // before the first screen shows.
    windows::nameEveryScrollBar();
    windows::nameEveryPopover();
}

Screen::~Screen() = default;

void Screen::setTitle(const Glib::ustring& title) {
    title_ = title;
    if (stack_) stack_->screenDidChange(*this);
}

void Screen::setTitleWidget(Gtk::Widget* widget) {
    titleWidget_ = widget;
    if (stack_) stack_->screenDidChange(*this);
}

// The bar lets go of a screen's buttons while another screen is on top; the screen
// keeps them alive (a managed button would otherwise go with its first removal).
void Screen::addStartButton(Gtk::Widget& button) {
    heldButtons_.emplace_back(GTK_WIDGET(button.gobj()));
    startButtons_.push_back(&button);
    if (stack_) stack_->screenDidChange(*this);
}

void Screen::addEndButton(Gtk::Widget& button) {
    heldButtons_.emplace_back(GTK_WIDGET(button.gobj()));
    endButtons_.push_back(&button);
    if (stack_) stack_->screenDidChange(*this);
}

Gtk::Window* Screen::window() const {
    if (!stack_) return nullptr;
    return dynamic_cast<Gtk::Window*>(stack_->get_root());
}

void setAccessibleLabel(Gtk::Widget& widget, const Glib::ustring& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void hideFromScreenReaders(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void setLabelText(Gtk::Label& label, const Glib::ustring& text) {
    label.set_text(text);
    gtk_accessible_update_state(GTK_ACCESSIBLE(label.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, text.empty(), -1);
}

GRef<GtkWindow> withdrawWindow(Gtk::Window& window) {
    GRef<GtkWindow> held(window.gobj());
    window.set_visible(false);
    // Only GTK's own reference goes, and the window leaves its list of windows; the
    // object, its children and the C++ wrapper stay usable while `held` lives.
    gtk_window_destroy(window.gobj());
    return held;
}

void labelIconButton(Gtk::Widget& button, const Glib::ustring& label) {
    setAccessibleLabel(button, label);
    button.set_tooltip_text(label);
}

void addShortcut(Gtk::ShortcutController& controller, const char* trigger, std::function<void()> action) {
    controller.add_shortcut(Gtk::Shortcut::create(
        Gtk::ShortcutTrigger::parse_string(trigger), Gtk::CallbackAction::create([action = std::move(action)](Gtk::Widget&, const Glib::VariantBase&) {
            action();
            return true;
        })));
}

Gtk::Button* makeIconButton(const Glib::ustring& iconName, const Glib::ustring& label) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(iconName);
    labelIconButton(*button, label);
    return button;
}

NavigationStack::NavigationStack(std::shared_ptr<Screen> root) : Gtk::Box(Gtk::Orientation::VERTICAL) {
    add_css_class("navigation-stack");
    bar_.set_show_title_buttons(false);
    bar_.add_css_class("navigation-bar");
    back_.set_icon_name("go-previous-symbolic");
    labelIconButton(back_, localized(Localizable::navigationBackButtonTitle()));
    back_.signal_clicked().connect([this] { pop(); });
    bar_.pack_start(back_);
    titleLabel_.add_css_class("title");
    titleLabel_.set_ellipsize(Pango::EllipsizeMode::END);
    bar_.set_title_widget(titleLabel_);
    stack_.set_transition_type(Gtk::StackTransitionType::NONE);
    stack_.set_vexpand(true);
    stack_.set_hexpand(true);
    append(bar_);
    append(stack_);
    screens_.push_back(std::move(root));
    auto& first = *screens_.back();
    first.stack_ = this;
    stack_.add(first.view(), "screen" + std::to_string(counter_++));
    showTop(nullptr);
}

NavigationStack::~NavigationStack() {
    for (auto& screen : screens_) {
        detachBarItems(*screen);
        screen->stack_ = nullptr;
    }
    if (!screens_.empty() && screens_.back()->titleWidget_) bar_.set_title_widget(titleLabel_);
}

void NavigationStack::detachBarItems(Screen& screen) {
    for (Gtk::Widget* button : screen.startButtons_)
        if (button->get_parent()) bar_.remove(*button);
    for (Gtk::Widget* button : screen.endButtons_)
        if (button->get_parent()) bar_.remove(*button);
}

void NavigationStack::showTop(Screen* previous) {
    if (previous) {
        detachBarItems(*previous);
        previous->viewDidDisappear();
    }
    Screen& top = *screens_.back();
    stack_.set_visible_child(top.view());
    // The screens below the top stay in the stack, and GTK would keep them in the
    // accessibility tree as if they were on screen beside the top one: a screen reader
    // would read a covered screen's rows and press its buttons. Only the top is there.
    for (const auto& screen : screens_) {
        auto* view = GTK_ACCESSIBLE(screen->view().gobj());
        if (screen.get() == &top) gtk_accessible_reset_state(view, GTK_ACCESSIBLE_STATE_HIDDEN);
        else gtk_accessible_update_state(view, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
    back_.set_visible(screens_.size() > 1 && top.showsBackButton_);
    // A screen with its own Close is closed by it (and Escape); a second close control
    // beside it would only ask which one to use.
    if (barIsTitleBar_) bar_.set_show_title_buttons(!top.closesItself());
    for (Gtk::Widget* button : top.startButtons_) bar_.pack_start(*button);
    // The header bar packs end items from the outside in; keep the screen's order.
    for (auto it = top.endButtons_.rbegin(); it != top.endButtons_.rend(); ++it) bar_.pack_end(**it);
    titleLabel_.set_text(top.title_);
    // An empty title would still be a label to a screen reader, named after its type.
    titleLabel_.set_visible(!top.title_.empty() && !(screens_.size() == 1 && rootTitleShownElsewhere_));
    // The page's title is the name a screen reader speaks for it (GTK names an untitled
    // page after its type).
    if (GtkStackPage* page = gtk_stack_get_page(stack_.gobj(), top.view().gobj()))
        gtk_stack_page_set_title(page, top.title_.c_str());
    bar_.set_title_widget(top.titleWidget_ ? *top.titleWidget_ : static_cast<Gtk::Widget&>(titleLabel_));
    top.viewDidAppear();
    // Scrolled windows not shown yet (a list behind an empty state, a log until a run)
    // are in the screen reader's tree already, and the hook names bars only on show.
    windows::nameScrollBarsWithin(GTK_WIDGET(top.view().gobj()));
    if (topDidChange_) topDidChange_(top);
}

void NavigationStack::setRootTitleShownElsewhere(bool shownElsewhere) {
    rootTitleShownElsewhere_ = shownElsewhere;
    titleLabel_.set_visible(!top().title_.empty() && !(screens_.size() == 1 && rootTitleShownElsewhere_));
}

void NavigationStack::setBarIsTitleBar(bool isTitleBar) {
    barIsTitleBar_ = isTitleBar;
    bar_.set_show_title_buttons(isTitleBar && !top().closesItself());
}

void NavigationStack::screenDidChange(Screen& screen) {
    if (&screen != screens_.back().get()) return;
    detachBarItems(screen);
    showTop(nullptr);
}

void NavigationStack::push(std::shared_ptr<Screen> screen) {
    Screen* previous = screens_.back().get();
    screen->stack_ = this;
    stack_.add(screen->view(), "screen" + std::to_string(counter_++));
    screens_.push_back(std::move(screen));
    showTop(previous);
}

bool NavigationStack::pop() {
    if (screens_.size() < 2) return false;
    auto leaving = screens_.back();
    screens_.pop_back();
    showTop(leaving.get());
    stack_.remove(leaving->view());
    leaving->stack_ = nullptr;
    return true;
}

void NavigationStack::popToRoot() {
    while (pop()) {
    }
}

void NavigationStack::setRoot(std::shared_ptr<Screen> screen) {
    auto leaving = std::move(screens_);
    screens_.clear();
    Screen* previous = leaving.back().get();
    detachBarItems(*previous);
    screen->stack_ = this;
    stack_.add(screen->view(), "screen" + std::to_string(counter_++));
    screens_.push_back(std::move(screen));
    showTop(nullptr);
    previous->viewDidDisappear();
    for (auto& old : leaving) {
        stack_.remove(old->view());
        old->stack_ = nullptr;
    }
}

}  // namespace velmora::ui

#include "Velmora/ui/AlertWindow.h"

#include "Velmora/ui/Screen.h"
#include "desktop/windows/PopoverNames.h"
#include "desktop/windows/ScrollBars.h"
#include "desktop/windows/ShownAsWritten.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace velmora::ui {

namespace {

// An alert is read at a glance, yet a script may hand it megabytes (a whole response
// thrown as an error): laid out in full, such a message held the window for many
// seconds and pushed the buttons far below the screen. The rest is summed up as the
// run log does.
constexpr std::size_t kMaximumShownMessageCharacters = 5000;
// The alert's width, and its margins: the message wraps at the width left between them.
constexpr int kAlertWidth = 320;
constexpr int kAlertMargin = 18;
// A message shows whole while the screen has room for it and the rest of the alert;
// beyond that it scrolls and the buttons stay in view. Room is left for a window
// manager's frame, and a message always gets a few lines.
constexpr int kWindowFrameAllowance = 60;
constexpr int kMinimumMessageRoom = 120;
constexpr int kAssumedScreenHeight = 768;
// More buttons than fit side by side stand one above the other, and beyond this height
// they scroll: a script that offers a choice of dozens (a list of files, of plants) made
// a row of them thousands of pixels wide, most past the screen's edge.
constexpr std::size_t kMaximumButtonsSideBySide = 2;
constexpr int kMaximumButtonsHeight = 400;
// A title is read at once: past this many lines it ends in an ellipsis, and only its
// start is laid out at all (a title of megabytes held the window as a message did).
constexpr int kMaximumTitleLines = 8;
constexpr std::size_t kMaximumShownTitleCharacters = 1000;

// GTK's scrolled window asks what it holds for its height at the child's natural width
// only, whatever width it is given. A message wraps to more lines at the alert's width
// than at its own natural width, and its last lines were drawn below the scroller's
// end: cut off, while the accessibility tree held the whole text. Measured ahead at a
// width of our own, the message came out right only where that guess was the width
// the window gave it. This lays the scroller out at the height the message takes at
// the width it is given, asked by the window for exactly the width it draws at.
class MessageLayout : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<MessageLayout> create(Gtk::Label& message) {
        return Glib::make_refptr_for_instance(new MessageLayout(message));
    }
    // The most the message may take before it scrolls.
    int room = G_MAXINT;

protected:
    explicit MessageLayout(Gtk::Label& message) : Glib::ObjectBase("VelmoraAlertMessageLayout"), message_(message) {}

    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget&) const override {
        return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
    }

    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        auto* scroller = const_cast<Gtk::Widget&>(widget).get_first_child();
        if (!scroller || !scroller->get_visible()) return;
        int ignored = 0;
        scroller->measure(orientation, forSize, minimum, natural, ignored, ignored);
        if (orientation != Gtk::Orientation::VERTICAL) return;
        int width = forSize;
        if (width < 0) scroller->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, width, ignored, ignored);
        int messageMinimum = 0, messageNatural = 0;
        message_.measure(Gtk::Orientation::VERTICAL, width, messageMinimum, messageNatural, ignored, ignored);
        // Every line, unless the screen has no room for them: then it scrolls. The
        // minimum stays the scroller's: at the narrowest width a window may ask about,
        // the message stands a word a line, and as a minimum that height would make
        // the alert as tall as the screen.
        natural = std::max(minimum, std::min(messageNatural, room));
    }

    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override {
        if (auto* scroller = const_cast<Gtk::Widget&>(widget).get_first_child())
            scroller->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }

private:
    Gtk::Label& message_;
};

Glib::ustring shownMessage(const Glib::ustring& message) {
    const auto length = message.size();
    if (length <= kMaximumShownMessageCharacters) return message;
    return message.substr(0, kMaximumShownMessageCharacters) + " … (" +
           std::to_string(length - kMaximumShownMessageCharacters) + " more characters)";
}

}  // namespace

std::shared_ptr<AlertWindow> AlertWindow::create(Glib::ustring title, Glib::ustring message) {
    return std::shared_ptr<AlertWindow>(new AlertWindow(std::move(title), std::move(message)));
}

AlertWindow::AlertWindow(Glib::ustring title, Glib::ustring message) {
    // An alert can be the first window a run shows.
    windows::nameEveryScrollBar();
    windows::nameEveryPopover();
    window_.set_modal(true);
    window_.set_resizable(false);
    window_.set_hide_on_close(true);
    window_.set_title(title.substr(0, kMaximumShownTitleCharacters));
    window_.add_css_class("alert");
    window_.set_default_size(kAlertWidth, -1);
    // A plain title bar: the alert's title is its first label, as in a dialog.
    auto* bar = Gtk::make_managed<Gtk::Box>();
    window_.set_titlebar(*bar);
    bar->set_visible(false);

    const Glib::ustring shownTitle = title.substr(0, kMaximumShownTitleCharacters);
    title_.set_text(shownTitle);
    title_.add_css_class("alert-title");
    title_.set_wrap(true);
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_.set_lines(kMaximumTitleLines);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_justify(Gtk::Justification::CENTER);
    title_.set_visible(!title.empty());
    windows::showAsWritten(title_.gobj());
    const Glib::ustring shown = shownMessage(message);
    message_.set_text(shown);
    message_.add_css_class("alert-message");
    message_.set_wrap(true);
    // A word longer than the line (a URL, a hash) breaks rather than widening the alert.
    message_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    message_.set_max_width_chars(40);
    windows::showAsWritten(message_.gobj());
    message_.set_justify(Gtk::Justification::CENTER);
    messageScroller_.set_child(message_);
    messageScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    messageScroller_.set_propagate_natural_height(true);
    messageRoom_.set_visible(!message.empty());
    messageRoom_.append(messageScroller_);
    messageLayout_ = MessageLayout::create(message_);
    messageRoom_.set_layout_manager(messageLayout_);
    fields_.set_visible(false);
    buttons_.set_homogeneous(true);
    buttons_.set_halign(Gtk::Align::FILL);
    buttons_.add_css_class("alert-buttons");
    box_.add_css_class("alert-content");
    box_.set_margin(kAlertMargin);
    box_.append(title_);
    box_.append(messageRoom_);
    box_.append(fields_);
    buttonsScroller_.set_child(buttons_);
    buttonsScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    buttonsScroller_.set_propagate_natural_height(true);
    buttonsScroller_.set_max_content_height(kMaximumButtonsHeight);
    box_.append(buttonsScroller_);
    window_.set_child(box_);
    ui::setAccessibleLabel(window_, title.empty() ? shown : shownTitle);

    window_.signal_close_request().connect(
        [this] {
            if (!closed_) cancel();
            return false;
        },
        false);
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType(0)),
                                                  Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                      cancel();
                                                      return true;
                                                  })));
    window_.add_controller(shortcuts);
}

AlertWindow::~AlertWindow() = default;

Gtk::Entry& AlertWindow::addTextField(const Glib::ustring& placeholder, const Glib::ustring& text) {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->property_placeholder_text() = placeholder;
    entry->set_text(text);
    addField(*entry, *entry, placeholder);
    return *entry;
}

namespace {

// The text of a secure field, kept here and never in the field: GTK hands a field's text
// to any accessibility client, a password entry's too, so the field holds one bullet per
// character and each edit is made to this copy at the same place.
struct SecretText {
    std::string text;

    static void inserted(GtkEditable* editable, const char* added, int length, int* position, gpointer data) {
        auto* self = static_cast<SecretText*>(data);
        const std::string piece = length < 0 ? std::string(added) : std::string(added, std::size_t(length));
        const glong count = g_utf8_strlen(piece.data(), gssize(piece.size()));
        const glong total = g_utf8_strlen(self->text.data(), gssize(self->text.size()));
        const glong at = std::clamp<glong>(*position, 0, total);
        const std::size_t offset = std::size_t(g_utf8_offset_to_pointer(self->text.data(), at) - self->text.data());
        self->text.insert(offset, piece);
        std::string bullets;
        for (glong i = 0; i < count; ++i) bullets += "\u2022";
        g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(&SecretText::inserted), data);
        gtk_editable_insert_text(editable, bullets.c_str(), -1, position);
        g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(&SecretText::inserted), data);
        g_signal_stop_emission_by_name(editable, "insert-text");
    }

    static void deleted(GtkEditable*, int start, int end, gpointer data) {
        auto* self = static_cast<SecretText*>(data);
        const glong total = g_utf8_strlen(self->text.data(), gssize(self->text.size()));
        const glong from = std::clamp<glong>(start, 0, total);
        const glong to = end < 0 ? total : std::clamp<glong>(end, from, total);
        const char* begin = self->text.data();
        const std::size_t a = std::size_t(g_utf8_offset_to_pointer(begin, from) - begin);
        const std::size_t b = std::size_t(g_utf8_offset_to_pointer(begin, to) - begin);
        self->text.erase(a, b - a);
    }
};

}  // namespace

Gtk::PasswordEntry& AlertWindow::addSecureTextField(const Glib::ustring& placeholder, const Glib::ustring& text) {
    // A password entry, whose role tells a screen reader the field is secret, holding
    // bullets only (see SecretText): its text is never in the accessibility tree.
    auto* entry = Gtk::make_managed<Gtk::PasswordEntry>();
    entry->property_placeholder_text() = placeholder;
    auto secret = std::make_shared<SecretText>();
    GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(entry->gobj()));
    // The text lives as long as the field that edits it.
    g_object_set_data_full(G_OBJECT(delegate), "velmora-secret-text", new std::shared_ptr<SecretText>(secret),
                           [](gpointer held) { delete static_cast<std::shared_ptr<SecretText>*>(held); });
    g_signal_connect(delegate, "insert-text", G_CALLBACK(&SecretText::inserted), secret.get());
    g_signal_connect(delegate, "delete-text", G_CALLBACK(&SecretText::deleted), secret.get());
    entry->set_text(text);
    addField(*entry, *entry, placeholder);
    secrets_.back() = [secret] { return secret->text; };
    return *entry;
}

void AlertWindow::addField(Gtk::Widget& field, Gtk::Editable& editable, const Glib::ustring& label) {
    ui::setAccessibleLabel(field, label);
    // Both kinds of entry signal Enter as "activate" (gtkmm wraps it for Gtk::Entry only).
    g_signal_connect_swapped(field.gobj(), "activate", G_CALLBACK(+[](AlertWindow* self) { self->chooseDefault(); }),
                             this);
    fields_.append(field);
    fields_.set_visible(true);
    entries_.push_back(&editable);
    secrets_.emplace_back();
}

void AlertWindow::chooseDefault() {
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].style == Style::defaultAction) return choose(i);
}

Gtk::Button& AlertWindow::addAction(const Glib::ustring& title, Style style, Handler handler) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    if (style == Style::destructive) button->add_css_class("destructive-action");
    if (style == Style::defaultAction) button->add_css_class("suggested-action");
    std::size_t index = actions_.size();
    button->signal_clicked().connect([this, index] { choose(index); });
    buttons_.append(*button);  // in its place once the alert knows all its buttons
    actions_.push_back({style, std::move(handler), button});
    return *button;
}

Gtk::Button& AlertWindow::addAction(const Glib::ustring& title, Style style, std::function<void()> handler) {
    Handler wrapped;
    if (handler) wrapped = [handler = std::move(handler)](const std::vector<std::string>&) { handler(); };
    return addAction(title, style, std::move(wrapped));
}

void AlertWindow::present(Gtk::Window& parent) {
    keepAlive_ = shared_from_this();
    arrangeButtons();
    const int room = messageRoom(parent);
    messageScroller_.set_max_content_height(room);
    std::static_pointer_cast<MessageLayout>(messageLayout_)->room = room;
    messageRoom_.queue_resize();
    window_.set_transient_for(parent);
    if (auto app = parent.get_application()) window_.set_application(app);
    window_.present();
    if (!entries_.empty()) dynamic_cast<Gtk::Widget&>(*entries_.front()).grab_focus();
}

void AlertWindow::arrangeButtons() {
    // Side by side Cancel leads; in a column it closes the list, below the choices.
    // Otherwise the buttons keep the order they were added in.
    const bool column = actions_.size() > kMaximumButtonsSideBySide;
    buttons_.set_orientation(column ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL);
    std::vector<Gtk::Button*> order;
    for (bool cancelPass : {!column, column})
        for (const auto& action : actions_)
            if ((action.style == Style::cancel) == cancelPass) order.push_back(action.button);
    Gtk::Widget* previous = nullptr;
    for (auto* button : order) {
        if (previous)
            buttons_.reorder_child_after(*button, *previous);
        else
            buttons_.reorder_child_at_start(*button);
        previous = button;
    }
}

int AlertWindow::messageRoom(Gtk::Window& parent) {
    int screenHeight = kAssumedScreenHeight;
    auto display = parent.get_display();
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (auto surface = parent.get_surface()) monitor = display->get_monitor_at_surface(surface);
    if (!monitor && display->get_monitors()->get_n_items() > 0)
        monitor = std::dynamic_pointer_cast<Gdk::Monitor>(display->get_monitors()->get_object(0));
    if (monitor) {
        Gdk::Rectangle geometry;
        monitor->get_geometry(geometry);
        screenHeight = geometry.get_height();
    }
    // Everything of the alert but its message, at the width the alert has.
    int rest = 2 * kAlertMargin + kWindowFrameAllowance;
    for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(&title_), static_cast<Gtk::Widget*>(&fields_),
                              static_cast<Gtk::Widget*>(&buttonsScroller_)}) {
        if (!part->get_visible()) continue;
        int minimum = 0, natural = 0, ignored = 0;
        part->measure(Gtk::Orientation::VERTICAL, kAlertWidth - 2 * kAlertMargin, minimum, natural, ignored, ignored);
        rest += natural + box_.get_spacing();
    }
    return std::max(kMinimumMessageRoom, screenHeight - rest);
}

std::vector<std::string> AlertWindow::texts() const {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        result.push_back(secrets_[i] ? secrets_[i]() : std::string(entries_[i]->get_text()));
    return result;
}

void AlertWindow::cancel() {
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].style == Style::cancel) return choose(i);
    if (closed_) return;
    closed_ = true;
    closedWindow_ = withdrawWindow(window_);
    auto self = std::move(keepAlive_);
    Glib::signal_idle().connect_once([self] {});
}

void AlertWindow::choose(std::size_t index) {
    if (closed_) return;
    closed_ = true;
    auto texts = this->texts();
    closedWindow_ = withdrawWindow(window_);
    auto handler = std::move(actions_[index].handler);
    auto self = std::move(keepAlive_);
    Glib::signal_idle().connect_once([self] {});
    if (handler) handler(texts);
}

namespace {

// The header of a sheet: its title and message, as the menu's first section.
Gtk::Widget* sheetHeader(const SheetOptions& options) {
    if (options.title.empty() && options.message.empty()) return nullptr;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    box->add_css_class("action-sheet-header");
    for (const auto& [text, style] : {std::pair{options.title, "action-sheet-title"}, std::pair{options.message, "action-sheet-message"}}) {
        if (text.empty()) continue;
        auto* label = Gtk::make_managed<Gtk::Label>(text.substr(0, kMaximumShownTitleCharacters));
        label->add_css_class(style);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_max_width_chars(36);
        label->set_lines(kMaximumTitleLines);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_justify(Gtk::Justification::CENTER);
        box->append(*label);
    }
    return box;
}

// The buttons a popover menu made for its items, in the items' order.
void collectItemButtons(Gtk::Widget& widget, std::vector<Gtk::Widget*>& buttons) {
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (std::string_view(gtk_widget_get_css_name(child->gobj())) == "modelbutton")
            buttons.push_back(child);
        else
            collectItemButtons(*child, buttons);
    }
}

}  // namespace

Gtk::PopoverMenu& presentActionSheet(Gtk::Widget& source, const std::vector<SheetAction>& actions,
                                     const SheetOptions& options) {
    auto items = Gio::Menu::create();
    auto group = Gio::SimpleActionGroup::create();
    auto chosen = std::make_shared<bool>(false);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        std::string name = "item" + std::to_string(i);
        auto handler = actions[i].handler;
        group->add_action(name, [handler, chosen] {
            if (*chosen) return;
            *chosen = true;
            if (handler) handler();
        });
        items->append(actions[i].title, "sheet." + name);
    }
    Gtk::Widget* header = sheetHeader(options);
    auto menu = items;
    if (header) {
        menu = Gio::Menu::create();
        auto headerSection = Gio::Menu::create();
        auto headerItem = Glib::wrap(g_menu_item_new(nullptr, nullptr));
        headerItem->set_attribute_value("custom", Glib::Variant<Glib::ustring>::create("header"));
        headerSection->append_item(headerItem);
        menu->append_section(headerSection);
        menu->append_section(items);
    }
    source.insert_action_group("sheet", group);
    // A stack's shown page, not the stack: GTK 4.8 counts a stack's accessible children
    // by its pages, finds none for a popover parented to the stack itself, and crashes
    // the app as the popover shows whenever the accessibility bus is up (as on any
    // desktop). The page is inside `source`, so the items still reach its actions.
    Gtk::Widget* anchor = &source;
    while (auto* stack = dynamic_cast<Gtk::Stack*>(anchor)) {
        if (!stack->get_visible_child()) break;
        anchor = stack->get_visible_child();
    }
    auto* popover = new Gtk::PopoverMenu(menu);
    popover->set_parent(*anchor);
    popover->add_css_class("action-sheet");
    if (header) popover->add_child(*header, "header");
    std::vector<Gtk::Widget*> buttons;
    collectItemButtons(*popover, buttons);
    for (std::size_t i = 0; i < actions.size() && i < buttons.size(); ++i)
        if (actions[i].style == AlertWindow::Style::destructive) buttons[i]->add_css_class("destructive");
    // Named for screen readers by what it says it is for.
    const Glib::ustring& name = !options.title.empty() ? options.title
                                : !options.message.empty() ? options.message
                                                           : options.accessibleName;
    if (!name.empty()) windows::namePopover(GTK_POPOVER(popover->gobj()), name.substr(0, kMaximumShownTitleCharacters));
    if (options.pointsAtCentre && anchor->get_width() > 0)
        popover->set_pointing_to(Gdk::Rectangle(anchor->get_width() / 2, anchor->get_height() / 2, 1, 1));
    // The popover leaves its anchor when it has closed, or at the latest when the anchor
    // goes: a window closed with the menu open takes the anchor with it, and a popover
    // still parented then is left to a widget being finalized (GTK complains, and the
    // later unparent touches freed memory).
    struct Sheet {
        Gtk::PopoverMenu* popover;
        GtkWidget* anchor;
        gulong anchorGone = 0;
        void release() {
            auto* shown = std::exchange(popover, nullptr);
            if (!shown) return;
            g_signal_handler_disconnect(anchor, std::exchange(anchorGone, 0));
            shown->unparent();
            delete shown;
        }
    };
    auto sheet = std::make_shared<Sheet>(Sheet{popover, anchor->gobj()});
    sheet->anchorGone = g_signal_connect_data(
        anchor->gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            const auto held = *static_cast<std::shared_ptr<Sheet>*>(data);  // outlives the disconnect in release()
            held->release();
        }),
        new std::shared_ptr<Sheet>(sheet), [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Sheet>*>(data); },
        GConnectFlags(0));
    popover->signal_closed().connect([weak = std::weak_ptr<Sheet>(sheet)] {
        Glib::signal_idle().connect_once([sheet = weak.lock()] {
            if (sheet) sheet->release();
        });
    });
    popover->popup();
    return *popover;
}

}  // namespace velmora::ui

/*
 * Builds the add button, the three stack pages and the shared context menu of a list screen. The
 * stack stays on the loading page until showPage is first called. To rebuild, a screen calls
 * clearSections, then appendSection for each section from top to bottom, and fills the list each
 * call returns. Rows passed to addRowActions share one popover, made at the first secondary click
 * and given a new model and actions at every later one.
 */
#include "Velmora/ui/SectionedListScreen.h"

#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/ListEmptyView.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/SectionLabel.h"
#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/PopoverNames.h"

namespace velmora::ui {

// A null `loading` is replaced by an empty box, because the stack needs a widget for that page.
// `add` is copied into both buttons' signals, so the bar's button and the empty view's do the same
// thing.
SectionedListScreen::SectionedListScreen(const Texts& texts, std::unique_ptr<Gtk::Widget> loading, std::function<void()> add)
    : Screen(texts.title), loading_(loading ? std::move(loading) : std::make_unique<Gtk::Box>()) {
    add_ = makeIconButton("list-add-symbolic", texts.addTitle);
    add_->signal_clicked().connect(add);
    addEndButton(*add_);

    empty_ = std::make_unique<ListEmptyView>();
    empty_->titleLabel().set_text(texts.emptyTitle);
    empty_->descriptionLabel().set_text(texts.emptyDescription);
    empty_->setAddButtonTitle(texts.addTitle);
    empty_->addButton().signal_clicked().connect(add);

    sections_.set_margin_start(16);
    sections_.set_margin_end(16);
    sections_.set_margin_top(6);
    sections_.set_margin_bottom(16);
    scroller_.set_child(sections_);
    // Sections never scroll sideways: they are held to the page's width, so long header and footer
    // texts wrap.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Titled pages: GTK names an untitled page after its type to a screen reader. Until
    // the first list is built the screen shows the loading page.
    pages_.add(*loading_, "loading", texts.loadingTitle);
    pages_.add(*empty_, "empty", texts.emptyTitle);
    pages_.add(scroller_, "list", texts.title);
    pages_.set_visible_child("loading");
    pages_.set_vexpand(true);
    pages_.set_size_request(440, 480);
}

// The popover was attached with set_parent, not appended as a row, so it has to be detached by
// hand while the box it hangs from still exists. Members are destroyed only after this body has
// run.
SectionedListScreen::~SectionedListScreen() {
    if (menu_) menu_->unparent();
}

// The names must match those the constructor gave the pages.
void SectionedListScreen::showPage(bool empty) { pages_.set_visible_child(empty ? "empty" : "list"); }

void SectionedListScreen::clearSections() {
    // The menu hangs from the list's box, which stays, not from a row about to go: a
    // popover taken from its row while it closes leaves GTK asking a surface that is gone
    // where the pointer is.
    if (menu_) menu_->popdown();
    // The next sibling is read before the removal, since a removed child no longer has one. The
    // popover also turns up among the box's children, being parented to it, and is passed over.
    for (auto* child = sections_.get_first_child(); child;) {
        auto* next = child->get_next_sibling();
        if (child != menu_) sections_.remove(*child);
        child = next;
    }
}

// The returned list is managed and belongs to the box, so the reference holds only until the next
// clearSections. The order from top to bottom is header, list, footer; a header or footer that is
// not given adds no widget.
Gtk::ListBox& SectionedListScreen::appendSection(const std::optional<std::string>& header, const std::string& footer,
                                                 const std::string& name) {
    if (header) sections_.append(*sectionLabel(*header, true));
    auto* list = Gtk::make_managed<Gtk::ListBox>();
    list->add_css_class("boxed-list");
    list->set_selection_mode(Gtk::SelectionMode::NONE);
    setAccessibleLabel(*list, name);
    if (!header) list->set_margin_top(12);
    sections_.append(*list);
    if (!footer.empty()) sections_.append(*sectionLabel(footer, false));
    return *list;
}

// Both controllers are handed to the row and go when it goes, which is why the click handler may
// capture the row by reference. `remove` runs directly from the key, without passing through the
// menu's actions.
void SectionedListScreen::addRowActions(Gtk::ListBoxRow& row, const std::string& group, std::vector<RowAction> actions,
                                        std::function<void()> remove) {
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this, &row, group, actions = std::move(actions)](int, double x, double y) {
        showContextMenu(row, group, actions, x, y);
    });
    row.add_controller(click);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [remove = std::move(remove)](guint key, guint, Gdk::ModifierType) {
            // False lets other keys travel on, so arrow and Tab navigation still works; true ends
            // the handling of a delete key here.
            if (key != GDK_KEY_Delete && key != GDK_KEY_KP_Delete && key != GDK_KEY_BackSpace) return false;
            remove();
            return true;
        },
        false);
    row.add_controller(keys);
}

// An entry finds its action through its prefixed name: group "item" and action "edit" give
// "item.edit". The same `group` must therefore be used for the model and for insert_action_group,
// and action names must differ within one menu.
void SectionedListScreen::showContextMenu(Gtk::Widget& row, const std::string& group, const std::vector<RowAction>& actions,
                                          double x, double y) {
    auto actionGroup = Gio::SimpleActionGroup::create();
    auto model = Gio::Menu::create();
    for (const auto& action : actions) {
        actionGroup->add_action(action.name, action.run);
        model->append(action.title, group + "." + action.name);
    }
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
        menu_->set_parent(sections_);
        menu_->set_has_arrow(false);
    }
    menu_->set_menu_model(model);
    // Inserting under a group name already in use replaces the earlier group, so the entries run
    // the callbacks of the row clicked last.
    menu_->insert_action_group(group, actionGroup);
    // Named by what it offers, not by its class.
    std::string offered;
    // Titles are joined with commas: "Edit" and "Delete" give "Edit, Delete".
    for (const auto& action : actions) offered += (offered.empty() ? "" : ", ") + std::string(action.title);
    windows::namePopover(GTK_POPOVER(menu_->gobj()), offered);
    double atX = x, atY = y;
    // The click arrives in the row's coordinates, but the popover points within the sections box.
    // A click at (20, 5) in a row that starts 100 pixels down the box becomes (20, 105), if the
    // row has no sideways offset.
    row.translate_coordinates(sections_, x, y, atX, atY);
    Gdk::Rectangle at(static_cast<int>(atX), static_cast<int>(atY), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
}

// Without a window the message is dropped, not kept for later. The OK button gets an empty
// callback, as there is nothing to do after it.
void SectionedListScreen::showMessage(const std::string& title, const std::string& message) {
    auto* window = this->window();
    if (!window) return;
    auto alert = AlertWindow::create(title, message);
    alert->addAction(localized(Localizable::appOKButtonTitle()), AlertWindow::Style::cancel, std::function<void()>());
    alert->present(topWindow(*window));
}

}  // namespace velmora::ui

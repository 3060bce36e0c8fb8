// A small program built from the screen kit, for its test through the accessibility
// tree: a navigation stack with bar buttons, a presented sheet, an alert with a text
// field, an action sheet and a sectioned list. Its labels report what happened.

#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Lists.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/Style.h"

#include <gtkmm.h>

using namespace velmora::ui;

namespace {

// The widgets are public because main connects the buttons to their actions; the screen itself
// handles only its list.
class RootScreen : public Screen {
public:
    RootScreen() : Screen("Kit") {
        box_.set_margin(12);
        status_.set_text("Ready");
        // The label's text changes with each action, so it gets a fixed accessible name to be
        // found by.
        setAccessibleLabel(status_, "Status");
        status_.set_selectable(false);
        dismissals_.set_text("Dismissals: 0");
        for (auto* button : {&push_, &present_, &alert_, &sheet_}) box_.append(*button);
        box_.append(status_);
        box_.append(dismissals_);
        // The first section has a header, a footer and two rows that write to the status when
        // picked. The second has neither header nor footer, and its one row has no action.
        fillList(list_, {{Glib::ustring("Fruit"), {{"Apple", "red", [this] { status_.set_text("Picked Apple"); }, {}},
                                                   {"Pear", {}, [this] { status_.set_text("Picked Pear"); }, {}}},
                          Glib::ustring("Pick one.")},
                         {std::nullopt, {{"Plain row", {}, {}, {}}}, std::nullopt}});
        setAccessibleLabel(list_, "Choices");
        box_.append(list_);
        addEndButton(*makeIconButton("dialog-information-symbolic", "About the kit"));
    }
    Gtk::Widget& view() override { return box_; }

    Gtk::Box box_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Button push_{"Push"}, present_{"Present"}, alert_{"Rename…"}, sheet_{"Actions"};
    Gtk::Label status_, dismissals_;
    Gtk::ListBox list_;
    int dismissalCount_ = 0;
};

// The Done button sits in the bar but does nothing by itself: main connects it, since popping
// needs the stack.
class DetailScreen : public Screen {
public:
    DetailScreen() : Screen("Detail") {
        label_.set_text("Detail content");
        addEndButton(done_);
    }
    Gtk::Widget& view() override { return label_; }
    Gtk::Label label_;
    Gtk::Button done_{"Done"};
};

}  // namespace

// The window, the screen and the stack are locals of main, not of the activate handler, because
// the button handlers capture them by reference and run long after activation has returned. They
// stay valid since run returns only when the application ends.
int main(int argc, char* argv[]) {
    auto app = Gtk::Application::create("app.velmora.UiKitDemo");
    std::unique_ptr<Gtk::ApplicationWindow> window;
    std::shared_ptr<RootScreen> root;
    std::unique_ptr<NavigationStack> stack;
    std::weak_ptr<Presentation> shown;
    // Widgets are built on activation because GTK is not initialised before the application has
    // started.
    app->signal_activate().connect([&] {
        installStyle();
        setAppearance(Appearance::light);
        window = std::make_unique<Gtk::ApplicationWindow>();
        window->set_title("Kit Demo");
        window->set_default_size(480, 560);
        root = std::make_shared<RootScreen>();
        stack = std::make_unique<NavigationStack>(root);
        window->set_child(*stack);
        // Ties the application to the window: it keeps running while the window is open.
        app->add_window(*window);

        root->push_.signal_clicked().connect([&] {
            auto detail = std::make_shared<DetailScreen>();
            // Refers only to the stack, which lives in main. Capturing the local detail by
            // reference would leave it dangling, and capturing it by value would make the screen
            // own itself through its own button.
            detail->done_.signal_clicked().connect([&] { stack->pop(); });
            stack->push(detail);
        });
        root->present_.signal_clicked().connect([&] {
            // A managed label belongs to the widget it is put into, so nothing here deletes it.
            auto label = Gtk::make_managed<Gtk::Label>("Sheet content");
            auto sheet = std::make_shared<WidgetScreen>("Sheet", *label);
            // The counter is raised before it is shown, so the first dismissal reads "Dismissals:
            // 1".
            shown = present(*window, sheet, PresentationStyle::formSheet, [&] {
                root->dismissals_.set_text("Dismissals: " + std::to_string(++root->dismissalCount_));
            });
        });
        root->alert_.signal_clicked().connect([&] {
            auto alert = AlertWindow::create("Rename Script", "Enter a new name.");
            alert->addTextField("Name", "Old name");
            alert->addAction("Cancel", AlertWindow::Style::cancel, [&] { root->status_.set_text("Cancelled"); });
            // The handler receives the texts of the alert's fields. One field was added, so index
            // 0 is the new name.
            alert->addAction("Rename", AlertWindow::Style::defaultAction, [&](const std::vector<std::string>& texts) {
                root->status_.set_text("Renamed to " + texts.at(0));
            });
            alert->present(topWindow(*window));
        });
        root->sheet_.signal_clicked().connect([&] {
            presentActionSheet(root->sheet_, {{"Duplicate", AlertWindow::Style::defaultAction, [&] { root->status_.set_text("Duplicated"); }},
                                              {"Delete", AlertWindow::Style::destructive, [&] { root->status_.set_text("Deleted"); }}});
        });

        // Test hooks over org.gtk.Actions: a screenshot of the top window, a dark look.
        auto snapshot = Gio::SimpleAction::create("snapshot", Glib::VariantType("s"));
        // The action is declared with the type "s", so its parameter is a string: the path to save
        // the picture to.
        snapshot->signal_activate().connect([&](const Glib::VariantBase& value) {
            auto path = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
            // Takes a function instead of a window, so the top window is looked up when the
            // function is called. It captures only main's window, which is still there if that
            // happens later.
            saveSnapshotOnceDrawn([&]() -> Gtk::Window* { return &topWindow(*window); }, path);
        });
        app->add_action(snapshot);
        app->add_action("dark", [] { setAppearance(Appearance::dark); });
        window->present();
    });
    return app->run(argc, argv);
}

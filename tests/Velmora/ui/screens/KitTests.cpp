// The screen kit in real windows: a presentation's dismissal callback runs once
// whichever way it goes (and takes what it presented with it), the bar follows the top
// screen, an alert's buttons and Escape, its whole message and its order of buttons; an
// action sheet's title, message, name and red destructive item; table cells reused plain, and the note that
// goes by itself; the row whose press opens its Copy menu; a picker's rows picking
// their own choices; the settings row's line and button.

#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/PickerScreen.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/SettingsRow.h"
#include "Velmora/ui/StaticMenuControllerPresentingCell.h"
#include "Velmora/ui/TableDataSource.h"
#include "Velmora/ui/StaticCells.h"
#include "Velmora/ui/Style.h"
#include "Velmora/ui/Toast.h"
#include "platform/GRef.h"
#include "support/Contrast.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"
#include "support/Display.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <gtest/gtest.h>

namespace velmora {
namespace {

bool pressEscape(Gtk::Window& window) {
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window.gobj()));
    GtkShortcutTrigger* escape = gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0));
    bool activated = false;
    for (guint i = 0; !activated && i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
            for (guint j = 0; !activated && j < g_list_model_get_n_items(G_LIST_MODEL(controller)); ++j) {
                auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(controller), j));
                if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), escape))
                    activated = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GtkShortcutActionFlags(0),
                                                             GTK_WIDGET(window.gobj()), gtk_shortcut_get_arguments(shortcut));
                g_object_unref(shortcut);
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(escape);
    g_object_unref(controllers);
    return activated;
}

TEST(ScreenKit, EachWayOfDismissingRunsTheCallbackOnce) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    struct Way {
        const char* name;
        std::function<void(ui::Presentation&)> dismiss;
    };
    const std::vector<Way> ways = {
        {"dismiss()", [](ui::Presentation& p) { p.dismiss(); }},
        {"closing the window", [](ui::Presentation& p) { p.window().close(); }},
        {"Escape", [](ui::Presentation& p) { EXPECT_TRUE(pressEscape(p.window())); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        int dismissals = 0;
        Gtk::Label content("content");
        auto shown = ui::present(parent, std::make_shared<ui::WidgetScreen>("Sheet", content), ui::PresentationStyle::sheet,
                                 [&] { ++dismissals; });
        EXPECT_EQ(ui::presentedOn(parent), shown.get());
        EXPECT_EQ(&ui::topWindow(parent), &shown->window());
        way.dismiss(*shown);
        test::runMainLoopUntil([] { return false; }, 20);
        EXPECT_EQ(dismissals, 1);
        EXPECT_FALSE(ui::presentedOn(parent));
        for (const Way& again : ways) again.dismiss(*shown);
        EXPECT_EQ(dismissals, 1);
        shown->navigationStack().pop();
    }
}

TEST(ScreenKit, DismissingAPresentationTakesWhatItPresentedWithIt) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    std::vector<std::string> order;
    Gtk::Label a("a"), b("b");
    auto first = ui::present(parent, std::make_shared<ui::WidgetScreen>("First", a), ui::PresentationStyle::sheet,
                             [&] { order.push_back("first"); });
    auto second = ui::present(first->window(), std::make_shared<ui::WidgetScreen>("Second", b),
                              ui::PresentationStyle::formSheet, [&] { order.push_back("second"); });
    EXPECT_EQ(&ui::topWindow(parent), &second->window());
    bool then = false;
    ui::dismissPresented(parent, [&] { then = true; });
    EXPECT_TRUE(then);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
}

// A sheet and a form sheet take their own size over a large window and never more than
// a small one has (the settings were 540 wide over a 520-wide window).
TEST(ScreenKit, APresentedSheetFitsTheWindowItIsPresentedOn) {
    ASSERT_TRUE(test::ensureDisplay());
    struct Case {
        const char* label;
        ui::PresentationStyle style;
        int parentWidth, parentHeight;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"sheet over a large window", ui::PresentationStyle::sheet, 1000, 800, 540, 620},
        {"sheet over a narrow window", ui::PresentationStyle::sheet, 520, 900, 520, 620},
        {"sheet over a short window", ui::PresentationStyle::sheet, 900, 500, 540, 500},
        {"form sheet over a narrow window", ui::PresentationStyle::formSheet, 400, 900, 400, 420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Gtk::Window parent;
        parent.set_default_size(c.parentWidth, c.parentHeight);
        parent.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return parent.get_width() == c.parentWidth; }));
        Gtk::Label content("content");
        auto shown = ui::present(parent, std::make_shared<ui::WidgetScreen>("Sheet", content), c.style);
        int width = 0, height = 0;
        shown->window().get_default_size(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        shown->dismiss();
    }
}

// A row titled in the button colour (a script's Add to Home Screen, Duplicate Script,
// Share) reads at 4.5 : 1 at the least on the row as drawn, in both looks.
TEST(ScreenKit, ARowTitledAsAButtonReadsInBothLooks) {
    ASSERT_TRUE(test::ensureDisplay());
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    for (auto appearance : {ui::Appearance::light, ui::Appearance::dark}) {
        const bool dark = appearance == ui::Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::setAppearance(appearance);
        Gtk::Window window;
        Gtk::ListBox list;
        list.set_selection_mode(Gtk::SelectionMode::NONE);
        auto* cell = Gtk::make_managed<StaticDisclosureIndicatorCell>();
        cell->textLabel().set_text("Duplicate Script");
        cell->setTitleHasButtonColor(true);
        list.append(*cell);
        window.set_child(list);
        window.set_default_size(360, 60);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return cell->get_width() > 0; }));
        ASSERT_TRUE(test::drawingGetsItsTurn());
        const std::string name = dark ? "button-row-dark.png" : "button-row-light.png";
        ASSERT_TRUE(test::saveWindowPng(window, name));
        GError* error = nullptr;
        auto picture = adoptGRef(gdk_pixbuf_new_from_file(test::pngPath(name).c_str(), &error));
        ASSERT_TRUE(picture) << (error ? error->message : "");
        double x = 0, y = 0;
        // The row beside its title, clear of the text.
        cell->translate_coordinates(window, cell->get_width() * 0.7, cell->get_height() / 2.0, x, y);
        const guchar* p = gdk_pixbuf_get_pixels(picture.get()) + int(y) * gdk_pixbuf_get_rowstride(picture.get()) +
                          int(x) * gdk_pixbuf_get_n_channels(picture.get());
        Gdk::RGBA row;
        row.set_rgba(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
        const auto title = cell->textLabel().get_style_context()->get_color();
        EXPECT_GE(test::contrastRatio(title, row), 4.5) << title.to_string() << " on " << row.to_string();
        window.unset_child();
    }
    ui::setAppearance(ui::Appearance::light);
}

TEST(ScreenKit, TheBarFollowsTheTopScreen) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Label rootContent("root"), detailContent("detail");
    auto root = std::make_shared<ui::WidgetScreen>("Scripts", rootContent);
    Gtk::Button add("Add"), done("Done");
    root->addEndButton(add);
    auto detail = std::make_shared<ui::WidgetScreen>("Detail", detailContent);
    detail->addEndButton(done);
    ui::NavigationStack stack(root);
    EXPECT_EQ(std::string(stack.titleLabel().get_text()), "Scripts");
    EXPECT_FALSE(stack.backButton().get_visible());
    EXPECT_TRUE(add.get_parent());
    stack.push(detail);
    EXPECT_EQ(std::string(stack.titleLabel().get_text()), "Detail");
    EXPECT_TRUE(stack.backButton().get_visible());
    EXPECT_FALSE(add.get_parent());
    EXPECT_TRUE(done.get_parent());
    detail->setTitle("Renamed");
    EXPECT_EQ(std::string(stack.titleLabel().get_text()), "Renamed");
    EXPECT_FALSE(stack.pop() && stack.pop()) << "the root stays";
    EXPECT_EQ(stack.depth(), 1u);
    EXPECT_EQ(std::string(stack.titleLabel().get_text()), "Scripts");
    EXPECT_TRUE(add.get_parent());
    EXPECT_FALSE(done.get_parent());
    EXPECT_EQ(detail->navigationStack(), nullptr);
}

// A window made in C above the parent (as GTK's file chooser dialogs are) is neither
// the top nor given a C++ wrapper on the way: gtkmm never deletes a wrapper it makes for
// such a window.
TEST(ScreenKit, TheTopWindowLeavesWindowsMadeInCAlone) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    GtkWidget* made = gtk_window_new();
    gtk_window_set_transient_for(GTK_WINDOW(made), parent.gobj());
    gtk_window_present(GTK_WINDOW(made));
    EXPECT_EQ(&ui::topWindow(parent), &parent);
    EXPECT_EQ(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(made)), nullptr);
    gtk_window_destroy(GTK_WINDOW(made));
}

TEST(ScreenKit, AnAlertRunsOneButtonOnceAndEscapeIsCancel) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    std::vector<std::string> chosen;
    auto alert = ui::AlertWindow::create("Rename", "New name?");
    auto& field = alert->addTextField("Name", "old");
    alert->addAction("Cancel", ui::AlertWindow::Style::cancel, [&] { chosen.push_back("cancel"); });
    auto& rename = alert->addAction("Rename", ui::AlertWindow::Style::defaultAction,
                                    [&](const std::vector<std::string>& texts) { chosen.push_back("rename " + texts[0]); });
    alert->present(parent);
    EXPECT_EQ(&ui::topWindow(parent), &alert->window());
    field.set_text("new");
    g_signal_emit_by_name(field.gobj(), "activate");  // Enter in the field is the default button
    test::click(rename);
    pressEscape(alert->window());  // already closed: nothing more runs
    EXPECT_EQ(chosen, (std::vector<std::string>{"rename new"}));

    auto second = ui::AlertWindow::create("Delete?");
    second->addAction("Cancel", ui::AlertWindow::Style::cancel, [&] { chosen.push_back("cancel"); });
    second->addAction("Delete", ui::AlertWindow::Style::destructive, [&] { chosen.push_back("delete"); });
    second->present(parent);
    EXPECT_TRUE(pressEscape(second->window()));
    second->window().close();
    EXPECT_EQ(chosen, (std::vector<std::string>{"rename new", "cancel"}));
}

// A message of a megabyte (a whole response thrown as an error) shows its start and says
// how much is left out, rather than holding the window while it is laid out.
TEST(ScreenKit, AnAlertWithAHugeMessageShowsItsStart) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    Glib::ustring words;
    for (int i = 0; i < 200000; ++i) words += "word ";
    const Glib::ustring message = Glib::ustring(5000, gunichar(0x00E9)) + words;
    auto alert = ui::AlertWindow::create("Error", message);
    alert->addAction("OK", ui::AlertWindow::Style::defaultAction, [] {});
    alert->present(parent);
    EXPECT_EQ(alert->messageLabel().get_text(), Glib::ustring(5000, gunichar(0x00E9)) + " … (1000000 more characters)");
    alert->window().close();
}

// A title of megabytes (a response handed on as it came) held the window for seconds
// and made the alert tens of thousands of points high, its buttons out of reach. Its
// start shows, in a few lines ending in an ellipsis; a title of a sentence shows whole.
TEST(ScreenKit, AnAlertWithAHugeTitleStaysOnTheScreen) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    Glib::ustring huge;
    for (int i = 0; i < 20000; ++i) huge += "word ";
    const Glib::ustring sentence = "Water the plants in the kitchen before you leave";
    struct Case {
        Glib::ustring title, shown;
    };
    for (const auto& c : {Case{sentence, sentence}, Case{huge, huge.substr(0, 1000)}}) {
        int chosen = 0;
        auto alert = ui::AlertWindow::create(c.title, "Now?");
        auto& ok = alert->addAction("OK", ui::AlertWindow::Style::defaultAction, [&] { ++chosen; });
        alert->present(parent);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return alert->window().get_height() > 0; }));
        EXPECT_EQ(alert->titleLabel().get_text(), c.shown);
        EXPECT_LT(alert->window().get_height(), 600) << c.title.size() << " characters";
        test::click(ok);
        EXPECT_EQ(chosen, 1);
    }
}

// A script offering a choice of dozens made a row of buttons thousands of pixels wide,
// most of them past the screen's edge. Past two they stand in a column, which scrolls
// once it is taller than the room an alert takes; two still stand side by side.
TEST(ScreenKit, AnAlertKeepsEveryButtonOnTheScreen) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    struct Case {
        int actions;
        bool sideBySide;
    };
    for (const auto& c : {Case{2, true}, Case{3, false}, Case{40, false}}) {
        SCOPED_TRACE(std::to_string(c.actions) + " actions");
        int chosen = -1;
        auto alert = ui::AlertWindow::create("Pick a plant", "Which one?");
        std::vector<Gtk::Button*> buttons;
        for (int i = 0; i < c.actions; ++i)
            buttons.push_back(&alert->addAction("Plant number " + std::to_string(i), ui::AlertWindow::Style::defaultAction,
                                                [&chosen, i] { chosen = i; }));
        alert->present(parent);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return buttons.back()->get_width() > 0; }));
        EXPECT_LT(alert->window().get_width(), 600);
        EXPECT_LT(alert->window().get_height(), 1000);
        graphene_rect_t first, last;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(buttons.front()->gobj()), GTK_WIDGET(alert->window().gobj()), &first));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(buttons.back()->gobj()), GTK_WIDGET(alert->window().gobj()), &last));
        EXPECT_EQ(first.origin.y == last.origin.y, c.sideBySide) << "first at " << first.origin.y << ", last at " << last.origin.y;
        EXPECT_LE(last.origin.x + last.size.width, alert->window().get_width()) << "the last button is past the alert's edge";
        test::click(*buttons.back());
        EXPECT_EQ(chosen, c.actions - 1);
    }
}

// The height the message label needs for every line at the width it was given.
int neededHeight(Gtk::Label& label) {
    int minimum = 0, natural = 0, ignored = 0;
    label.measure(Gtk::Orientation::VERTICAL, label.get_width(), minimum, natural, ignored, ignored);
    return natural;
}

// A message that wraps to more lines in the alert than at its own natural width lost its
// last line (GTK's scrolled window measured it at that width); two logged errors showed
// only the first. Every line shows unless the message is taller than the screen, and
// then it scrolls while the alert stays on the screen.
TEST(ScreenKit, AnAlertShowsItsWholeMessageAndScrollsOnlyPastTheScreen) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    Glib::ustring tall;
    for (int i = 0; i < 120; ++i) tall += "Line " + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        Glib::ustring message;
        bool scrolls;
    };
    const Case cases[] = {
        {"four wrapped lines",
         "Sending mails is not supported on this device. Make sure you have at least one e-mail account enabled in the "
         "system settings.",
         false},
        {"two logged errors", "bad\nworse", false},
        {"taller than the screen", tall, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = ui::AlertWindow::create("An Exception Occurred", c.message);
        auto& ok = alert->addAction("OK", ui::AlertWindow::Style::cancel, [] {});
        alert->present(parent);
        auto& label = alert->messageLabel();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return ok.get_height() > 0 && label.get_height() > 0; }));
        auto* scroller = label.get_ancestor(GTK_TYPE_SCROLLED_WINDOW);
        ASSERT_NE(scroller, nullptr);
        const int needed = neededHeight(label);
        EXPECT_GE(label.get_height(), needed) << "the label is laid out for every line";
        if (c.scrolls) {
            EXPECT_LT(scroller->get_height(), needed) << "the message scrolls";
            EXPECT_LE(alert->window().get_height(), 1024) << "the alert stays on the screen";
        } else {
            EXPECT_GE(scroller->get_height(), needed) << "every line is in view";
        }
        test::click(ok);
    }
}

// Side by side Cancel leads; in a column of three or more it comes last, below the
// choices, whatever order the buttons were added in.
TEST(ScreenKit, AnAlertPutsCancelFirstInARowAndLastInAColumn) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    using Style = ui::AlertWindow::Style;
    struct Case {
        std::vector<std::pair<std::string, Style>> added;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {{{"Delete", Style::destructive}, {"Cancel", Style::cancel}}, {"Cancel", "Delete"}},
        {{{"Keep", Style::defaultAction}, {"Delete", Style::destructive}, {"Cancel", Style::cancel}},
         {"Keep", "Delete", "Cancel"}},
        {{{"Cancel", Style::cancel}, {"Fern", Style::defaultAction}, {"Cactus", Style::defaultAction}},
         {"Fern", "Cactus", "Cancel"}},
    };
    for (const auto& c : cases) {
        auto alert = ui::AlertWindow::create("Pick a plant");
        Gtk::Button* first = nullptr;
        for (const auto& [title, style] : c.added) {
            auto& button = alert->addAction(title, style, [] {});
            if (!first) first = &button;
        }
        alert->present(parent);
        std::vector<std::string> shown;
        for (auto* child = first->get_parent()->get_first_child(); child; child = child->get_next_sibling())
            shown.push_back(dynamic_cast<Gtk::Button&>(*child).get_label());
        EXPECT_EQ(shown, c.shown);
        alert->cancel();
    }
}

// A script's sheet says what it is for above its items, shows a destructive item in
// red and points at the middle of the content it belongs to. (Its name for screen
// readers is read through the accessibility tree in the app's tests.)
TEST(ScreenKit, AnActionSheetShowsItsTitleAndMessageAboveItsItems) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window window;
    Gtk::Box content;
    content.set_size_request(600, 400);
    window.set_child(content);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return content.get_width() > 0; }));
    auto& sheet = ui::presentActionSheet(content,
                                         {{"Keep", ui::AlertWindow::Style::defaultAction, {}},
                                          {"Delete", ui::AlertWindow::Style::destructive, {}}},
                                         {"Delete 12 files?", "This cannot be undone.", {}, true});
    std::vector<std::string> labels;
    std::vector<std::pair<std::string, bool>> items;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* label = dynamic_cast<Gtk::Label*>(child); label && label->get_visible() && !label->get_text().empty())
                labels.push_back(label->get_text());
            if (std::string(gtk_widget_get_css_name(child->gobj())) == "modelbutton") {
                gchar* text = nullptr;
                g_object_get(child->gobj(), "text", &text, nullptr);
                items.emplace_back(text ? text : "", child->has_css_class("destructive"));
                g_free(text);
                continue;
            }
            walk(*child);
        }
    };
    walk(sheet);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 2),
              (std::vector<std::string>{"Delete 12 files?", "This cannot be undone."}));
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Keep", false}, {"Delete", true}}));
    Gdk::Rectangle pointing;
    ASSERT_TRUE(sheet.get_pointing_to(pointing));
    EXPECT_EQ(pointing.get_x(), content.get_width() / 2);
    EXPECT_EQ(pointing.get_y(), content.get_height() / 2);
    sheet.popdown();
    test::runMainLoopUntil([] { return false; }, 50);
    window.unset_child();
}

bool hasAttributes(Gtk::Label& label) {
    PangoAttrList* attributes = gtk_label_get_attributes(label.gobj());
    GSList* list = attributes ? pango_attr_list_get_attributes(attributes) : nullptr;
    const bool any = list != nullptr;
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    return any;
}

// A data source that shows the given cells, as a subclass fills its table.
class ShowingDataSource : public ui::TableDataSource {
public:
    void show(std::vector<ui::TableCell*> cells) { tableView()->setSections({std::move(cells)}); }
};

class CustomCell : public ui::TableCell {
public:
    CustomCell() : ui::TableCell(ui::TableCellStyle::value1, "custom") {}
};

TEST(TableDataSource, CellsComeInTheirStyleAndIdentifierAndAreReusedPlain) {
    ASSERT_TRUE(test::ensureDisplay());
    ui::SectionedTableView table;
    ShowingDataSource source;
    source.install(table);
    EXPECT_EQ(source.tableView(), &table);

    struct Style {
        ui::TableCell& (ui::TableDataSource::*get)();
        ui::TableCellStyle style;
        const char* identifier;
        bool hasDetail;
    };
    const Style styles[] = {
        {&ui::TableDataSource::getDefaultTableViewCell, ui::TableCellStyle::defaultStyle, "default", false},
        {&ui::TableDataSource::getValue1TableViewCell, ui::TableCellStyle::value1, "value1", true},
        {&ui::TableDataSource::getValue2TableViewCell, ui::TableCellStyle::value2, "value2", true},
        {&ui::TableDataSource::getSubtitleTableViewCell, ui::TableCellStyle::subtitle, "subtitle", true},
    };
    for (const auto& s : styles) {
        SCOPED_TRACE(s.identifier);
        ui::TableCell& fresh = (source.*s.get)();
        EXPECT_EQ(fresh.style(), s.style);
        EXPECT_EQ(fresh.reuseIdentifier(), s.identifier);
        EXPECT_EQ(fresh.detailTextLabel() != nullptr, s.hasDetail);

        // A row dressed up, then let go by the table, comes back plain.
        fresh.textLabel().set_text("Old title");
        fresh.textLabel().add_css_class("destructive-title");
        PangoAttrList* red = pango_attr_list_new();
        pango_attr_list_insert(red, pango_attr_foreground_new(65535, 0, 0));
        gtk_label_set_attributes(fresh.textLabel().gobj(), red);
        pango_attr_list_unref(red);
        fresh.textLabel().set_wrap(true);
        fresh.textLabel().set_lines(3);
        fresh.textLabel().set_xalign(1);
        fresh.textLabel().set_opacity(0.5);
        if (auto* detail = fresh.detailTextLabel()) {
            detail->set_text("Old detail");
            detail->remove_css_class("dim-label");
        }
        fresh.setAccessory(ui::TableCellAccessory::checkmark);
        fresh.setSelectionStyle(ui::TableCellSelectionStyle::none);
        Gtk::Switch control;
        fresh.setAccessoryView(&control);
        source.show({&fresh});
        source.show({});

        ui::TableCell& reused = (source.*s.get)();
        EXPECT_EQ(&reused, &fresh) << "the cell that left the table is reused";
        EXPECT_EQ(reused.textLabel().get_text(), "");
        EXPECT_FALSE(reused.textLabel().has_css_class("destructive-title"));
        EXPECT_FALSE(hasAttributes(reused.textLabel())) << "the red colour went";
        EXPECT_EQ(reused.textLabel().get_lines(), 1);
        EXPECT_FALSE(reused.textLabel().get_wrap());
        EXPECT_EQ(reused.textLabel().get_xalign(), 0.0f);
        EXPECT_EQ(reused.textLabel().get_opacity(), 1.0);
        if (auto* detail = reused.detailTextLabel()) {
            EXPECT_EQ(detail->get_text(), "");
            EXPECT_TRUE(detail->has_css_class("dim-label")) << "the detail is in the secondary colour";
        }
        EXPECT_EQ(reused.accessory(), ui::TableCellAccessory::none);
        EXPECT_EQ(reused.accessoryView(), nullptr);
        EXPECT_EQ(control.get_parent(), nullptr);
        EXPECT_EQ(reused.selectionStyle(), ui::TableCellSelectionStyle::defaultStyle);
        // A cell still in the table is not handed out again.
        source.show({&reused});
        EXPECT_NE(&(source.*s.get)(), &reused);
        source.show({});
    }
}

TEST(TableDataSource, CellsOfOtherClassesAndMissingTablesAreProgrammingErrors) {
    ASSERT_TRUE(test::ensureDisplay());
    ShowingDataSource source;
    EXPECT_THROW(source.getDefaultTableViewCell(), std::logic_error) << "no table installed";
    {
        ui::SectionedTableView table;
        table.registerCell("custom", [] { return Gtk::make_managed<CustomCell>(); });
        source.install(table);
        EXPECT_EQ(source.getCell<CustomCell>("custom", "CustomCell").reuseIdentifier(), "custom");
        try {
            source.getCell<CustomCell>("unregistered", "CustomCell");
            ADD_FAILURE() << "an identifier without a cell gave one";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Cannot convert table cell to cell of type CustomCell");
        }
        // A cell of another class under the identifier.
        table.registerCell("plain", [] { return Gtk::make_managed<ui::TableCell>(ui::TableCellStyle::defaultStyle, "plain"); });
        EXPECT_THROW(source.getCell<CustomCell>("plain", "CustomCell"), std::logic_error);
    }
    EXPECT_EQ(source.tableView(), nullptr) << "the table went";
    EXPECT_THROW(source.getValue1TableViewCell(), std::logic_error);
}

TEST(Toast, ShowsItsTextAndGoesByItself) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window window;
    Gtk::Overlay overlay;
    Gtk::Label content("content");
    overlay.set_child(content);
    window.set_child(overlay);
    ui::Toast toast(overlay);
    window.present();
    EXPECT_FALSE(toast.isShown());
    toast.show("Copied.");
    EXPECT_TRUE(toast.isShown());
    EXPECT_EQ(toast.text(), "Copied.");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !toast.isShown(); }, int(ui::Toast::kShownMilliseconds) + 5000));
    window.unset_child();
}

std::string clipboardText(Gtk::Widget& widget) {
    std::optional<std::string> text;
    widget.get_clipboard()->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = widget.get_clipboard()->read_text_finish(result);
        } catch (const Glib::Error&) {
            text = "(nothing)";
        }
    });
    test::runMainLoopUntil([&] { return text.has_value(); });
    return text.value_or("(no answer)");
}

TEST(StaticMenuControllerPresentingCell, PressingTheRowOpensItsMenuWhoseOnlyItemCopiesItsText) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window window;
    Gtk::ListBox list;
    auto* cell = Gtk::make_managed<ui::StaticMenuControllerPresentingCell>();
    list.append(*cell);
    window.set_child(list);
    window.present();
    auto model = cell->menuModel();
    ASSERT_EQ(model->get_n_items(), 1);
    auto label = model->get_item_attribute(0, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
    EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get(), "Copy");
    int copies = 0;
    cell->didCopy = [&] { ++copies; };

    // A press on the row (as the list reports a click or Enter) opens the menu; it
    // copies nothing by itself.
    cell->copyText = "velmora:///run?scriptName=Plants";
    window.get_clipboard()->set_text("before");
    ASSERT_TRUE(cell->activate());
    ASSERT_NE(cell->menu(), nullptr);
    EXPECT_TRUE(cell->menu()->get_visible());
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(clipboardText(*cell), "before");
    EXPECT_TRUE(cell->activate_action("cell.copy"));
    EXPECT_EQ(clipboardText(*cell), "velmora:///run?scriptName=Plants");
    EXPECT_EQ(copies, 1);

    // Without a text the clipboard is emptied, not left with what it had.
    cell->copyText.reset();
    cell->copy();
    EXPECT_EQ(cell->get_clipboard()->get_content(), nullptr);
    EXPECT_EQ(copies, 2);

    cell->menu()->popdown();
    window.unset_child();
}

// A picker of three colours that checks the one picked, with a note below its list.
class ColourPicker : public ui::PickerScreen {
public:
    ColourPicker() : ui::PickerScreen("Colour") {
        std::vector<ui::TableCell*> cells;
        for (const char* title : {"Red", "Green", "Blue"}) {
            auto* cell = Gtk::make_managed<ui::TableCell>(ui::TableCellStyle::defaultStyle, "Colour");
            cell->textLabel().set_text(title);
            cells.push_back(cell);
        }
        setRows(std::move(cells));
        appendBelowList(note);
    }
    std::vector<std::size_t> picked;
    Gtk::Label note{"note"};

private:
    void didPick(std::size_t index) override {
        picked.push_back(index);
        for (std::size_t i = 0; i < rows().size(); ++i)
            row<ui::TableCell>(i).setAccessory(i == index ? ui::TableCellAccessory::checkmark : ui::TableCellAccessory::none);
    }
};

TEST(PickerScreen, ActivatingARowPicksItsChoiceAndTheMarkFollows) {
    ASSERT_TRUE(test::ensureDisplay());
    auto picker = std::make_shared<ColourPicker>();
    ui::NavigationStack stack(picker);
    Gtk::Window window;
    window.set_child(stack);
    window.present();
    ASSERT_EQ(picker->rows().size(), 3u);
    auto* table = dynamic_cast<ui::SectionedTableView*>(picker->rows()[0]->get_parent());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cells(), picker->rows()) << "one row per choice, in order";
    EXPECT_EQ(table->get_next_sibling(), &picker->note) << "the screen's own widget sits below the list";

    for (std::size_t index : {2u, 0u, 1u}) {
        SCOPED_TRACE(index);
        picker->picked.clear();
        ASSERT_TRUE(picker->rows()[index]->activate());
        EXPECT_EQ(picker->picked, std::vector<std::size_t>{index});
        for (std::size_t i = 0; i < picker->rows().size(); ++i)
            EXPECT_EQ(picker->rows()[i]->accessory() == ui::TableCellAccessory::checkmark, i == index) << i;
    }
    // A choice past the rows picks nothing, and leaves the mark where it was.
    picker->picked.clear();
    picker->pick(3);
    EXPECT_TRUE(picker->picked.empty());
    EXPECT_EQ(picker->rows()[1]->accessory(), ui::TableCellAccessory::checkmark);
    window.unset_child();
}

// A settings row: the title first and stretching, a detail hidden while empty, the
// arrow skipped by a screen reader, and a button named after the title that does what
// its owner connected.
TEST(SettingsRow, TheLineHoldsItsPartsInOrderAndTheButtonIsNamedAfterTheTitle) {
    ASSERT_TRUE(test::ensureDisplay());
    auto* line = Gtk::make_managed<ui::SettingsRowLine>("Theme", ui::SettingsRowMargins{11, 4});
    auto& empty = line->appendDetail("");
    auto& detail = line->appendDetail("Dark");
    line->appendDisclosureIndicator();
    ui::SettingsRowButton button(*line);
    int clicks = 0;
    button.signal_clicked().connect([&] { ++clicks; });
    Gtk::Window window;
    window.set_child(button);
    window.present();

    EXPECT_EQ(line->get_first_child(), &line->titleLabel());
    EXPECT_TRUE(line->titleLabel().get_hexpand());
    EXPECT_EQ(line->get_margin_start(), 11);
    EXPECT_EQ(line->get_margin_top(), 4);
    EXPECT_FALSE(empty.get_visible());
    EXPECT_TRUE(detail.get_visible());
    EXPECT_TRUE(detail.has_css_class("dim-label"));
    auto* arrow = line->get_last_child();
    ASSERT_TRUE(GTK_IS_IMAGE(arrow->gobj()));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(arrow->gobj())), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    EXPECT_EQ(button.get_child(), line);
    EXPECT_TRUE(button.has_css_class("settings-row"));
    test::click(button);
    EXPECT_EQ(clicks, 1);
    window.unset_child();
}

}  // namespace
}  // namespace velmora

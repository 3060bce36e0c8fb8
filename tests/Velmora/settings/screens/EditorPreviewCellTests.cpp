// The editor settings' preview row in a real window: 200 high, showing the sample in
// the editor's font and taking no input, and careless spacings and samples neither crash
// nor change its height; a PNG to look at.

#include "Velmora/settings/EditorPreviewCell.h"
#include "Velmora/ui/Style.h"
#include "support/Display.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "platform/GRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace velmora {
namespace {

class EditorPreviewRow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
    void show(Gtk::Widget& content, int width, int height) {
        window.set_default_size(width, height);
        window.set_child(content);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return content.get_mapped() && content.get_width() > 0; }));
        ASSERT_TRUE(test::drawingGetsItsTurn());
    }
    void snapshot(const std::string& name) { ASSERT_TRUE(test::saveWindowPng(window, name)) << name; }
    void TearDown() override {
        window.unset_child();
        window.hide();
    }
    Gtk::Window window;
};

TEST_F(EditorPreviewRow, PreviewRowIs200HighShowsTheSampleAndTakesNoInput) {
    Gtk::ListBox list;
    list.set_selection_mode(Gtk::SelectionMode::NONE);
    auto* cell = Gtk::make_managed<EditorPreviewCell>();
    cell->setSampleScript("// A sample in the editor's font\nlet greeting = \"Hello\"\nlog(greeting)\n");
    cell->setSpacing(16, 16);
    list.append(*cell);
    show(list, 480, 260);
    snapshot("editor-preview-cell.png");

    EXPECT_EQ(cell->get_height(), EditorPreviewCell::height);
    EXPECT_EQ(cell->textView().widget().get_height(), 168);
    EXPECT_EQ(cell->textView().text(), cell->sampleScript());
    // The border image was found and is drawn over the text.
    EXPECT_TRUE(cell->hasBorderImage());
    // Nothing reaches the text: no typing, no pointer, no focus, no cursor.
    EXPECT_FALSE(cell->textView().isEditable());
    EXPECT_FALSE(gtk_text_view_get_cursor_visible(GTK_TEXT_VIEW(cell->textView().sourceView())));
    EXPECT_FALSE(gtk_widget_get_can_focus(GTK_WIDGET(cell->textView().sourceView())));
    double x = 0, y = 0;
    cell->textView().widget().translate_coordinates(*cell, 20, 40, x, y);
    for (auto* picked = cell->pick(x, y); picked; picked = picked->get_parent())
        EXPECT_NE(picked->gobj(), GTK_WIDGET(cell->textView().sourceView())) << "a tap would reach the text";
    // Typing goes through the view's editable flag, which refuses it.
    const auto before = cell->textView().text();
    EXPECT_FALSE(gtk_text_buffer_insert_interactive_at_cursor(
        GTK_TEXT_BUFFER(cell->textView().buffer()), "typed", -1,
        gtk_text_view_get_editable(GTK_TEXT_VIEW(cell->textView().sourceView()))));
    EXPECT_EQ(cell->textView().text(), before);
}

TEST_F(EditorPreviewRow, CarelessSpacingsAndSamplesKeepItsHeight) {
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    auto* preview = Gtk::make_managed<EditorPreviewCell>();
    preview->setSpacing(std::numeric_limits<double>::quiet_NaN(), -1e9);
    preview->setSampleScript(std::string("\xff\xfe broken bytes\n") + std::string(5000, '\n'));
    box.append(*preview);
    show(box, 120, 200);
    EXPECT_EQ(preview->get_height(), EditorPreviewCell::height);
}

// Nothing of the sample shows outside the frame's rounded outline: not the code's black
// background in the dark look, not the gutter's strip or its hairline, in either look.
TEST_F(EditorPreviewRow, TheSampleStaysInsideItsRoundedFrame) {
    SettingsStore().setShowLineNumbers(true);
    for (auto appearance : {ui::Appearance::light, ui::Appearance::dark}) {
        const bool dark = appearance == ui::Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::setAppearance(appearance);
        Gtk::ListBox list;
        list.set_selection_mode(Gtk::SelectionMode::NONE);
        auto* cell = Gtk::make_managed<EditorPreviewCell>();
        cell->setSampleScript("let " + std::string(200, 'x') + " = 1\nlog(1)\n");
        cell->setSpacing(16, 16);
        cell->followEditorSettings();
        list.append(*cell);
        show(list, 480, 240);
        ASSERT_TRUE(cell->showsLineNumbers());
        const std::string name = dark ? "editor-preview-dark.png" : "editor-preview-light.png";
        snapshot(name);
        GError* error = nullptr;
        auto picture = adoptGRef(gdk_pixbuf_new_from_file(test::pngPath(name).c_str(), &error));
        ASSERT_TRUE(picture) << (error ? error->message : "");
        auto at = [&](double x, double y) {
            double wx = 0, wy = 0;
            cell->translate_coordinates(window, x, y, wx, wy);
            const guchar* p = gdk_pixbuf_get_pixels(picture.get()) + int(wy) * gdk_pixbuf_get_rowstride(picture.get()) +
                              int(wx) * gdk_pixbuf_get_n_channels(picture.get());
            return std::tuple<int, int, int>(p[0], p[1], p[2]);
        };
        const double w = cell->get_width(), h = cell->get_height();
        // The row's own colour, in its corner, and in the band between the row's edges and
        // the outline 6 points in: left (the gutter's side), right (the code's), top, bottom.
        const auto row = at(1, 1);
        for (auto [x, y] : {std::pair{2.0, h / 2}, std::pair{w - 3, h / 2}, std::pair{w / 2, 2.0}, std::pair{w / 2, h - 3},
                            std::pair{3.0, 3.0}, std::pair{w - 4, h - 4}}) {
            SCOPED_TRACE(std::to_string(int(x)) + "," + std::to_string(int(y)));
            EXPECT_EQ(at(x, y), row);
        }
        list.remove(*cell);
        window.unset_child();
    }
    ui::setAppearance(ui::Appearance::light);
    SettingsStore().setShowLineNumbers(false);
}

}  // namespace
}  // namespace velmora

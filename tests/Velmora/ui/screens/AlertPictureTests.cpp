// An alert's message as it is drawn: the ink of its last word is inside the alert, in
// the part of the message the alert shows, whatever the message's last line holds.

#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Style.h"
#include "desktop/windows/WindowAppearance.h"
#include "support/Display.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <map>

namespace velmora {
namespace {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the label draws the characters from byte `start` to byte `end`, in `window`'s
// coordinates: read from the layout it draws, so the box is where the ink must be.
Box drawnBox(Gtk::Label& label, Gtk::Window& window, int start, int end) {
    auto layout = label.get_layout();
    const auto first = layout->index_to_pos(start);
    const auto last = layout->index_to_pos(end);
    int offsetX = 0, offsetY = 0;
    label.get_layout_offsets(offsetX, offsetY);
    const double left = std::min(first.get_x(), last.get_x() + last.get_width()) / double(PANGO_SCALE);
    const double right = std::max(first.get_x(), last.get_x() + last.get_width()) / double(PANGO_SCALE);
    const double top = first.get_y() / double(PANGO_SCALE);
    graphene_point_t at = GRAPHENE_POINT_INIT(float(offsetX + left), float(offsetY + top));
    graphene_point_t inWindow;
    EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(label.gobj()), GTK_WIDGET(window.gobj()), &at, &inWindow));
    return {int(std::floor(inWindow.x)), int(std::floor(inWindow.y)), int(std::ceil(right - left)),
            int(std::ceil(first.get_height() / double(PANGO_SCALE)))};
}

Box boundsIn(GtkWidget* widget, Gtk::Window& window) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(window.gobj()), &bounds));
    return {int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width), int(bounds.size.height)};
}

// The pixels of `box` in the picture that stand out from its most common colour (the
// alert's background there): the strokes of the text drawn in it.
int inkIn(GdkPixbuf* picture, const Box& box) {
    const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    auto pixel = [&](int x, int y) {
        const guchar* p = pixels + y * stride + x * channels;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const int left = std::max(0, box.x), top = std::max(0, box.y);
    const int right = std::min(gdk_pixbuf_get_width(picture), box.x + box.width);
    const int bottom = std::min(gdk_pixbuf_get_height(picture), box.y + box.height);
    std::map<std::array<int, 3>, int> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) ++counts[pixel(x, y)];
    if (counts.empty()) return 0;
    const auto background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const auto p = pixel(x, y);
            if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 150) ++ink;
        }
    return ink;
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// A message measured at one width and drawn at another lost its last line when that line
// was short: the screen reader read the whole text, the picture ended a word or more
// before it.
TEST(AlertPicture, TheLastWordOfTheMessageIsDrawnInsideTheAlert) {
    ASSERT_TRUE(test::ensureDisplay());
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    windows::followAppearanceSettings();
    struct Message {
        const char* name;
        std::string text;
        std::string lastWord;
    };
    const Message messages[] = {
        {"a login's note after a blank line",
         "Sign in with your account.\n\nYour token is kept in this device's keychain, read only by this script and never "
         "sent anywhere else.",
         "else."},
        {"sixty words and a mark", repeated("word ", 60) + "LAST-A3", "LAST-A3"},
        {"two logged errors", std::string(380, 'x') + "\nsecond error line END2", "END2"},
        {"one short word after a wrapped sentence", "The file could not be written because the folder it was in has gone away in the meantime. Sorry.",
         "Sorry."},
        {"blank lines before a short last line", "First.\n\n\nThe list of widgets could not be written to the disk, which is full. Ok",
         "Ok"},
    };
    struct Parent {
        const char* name;
        int width, height;
    };
    const Parent parents[] = {{"default window", 800, 600}, {"narrow window", 320, 480}};
    for (const bool dark : {false, true}) {
        ui::setAppearance(dark ? ui::Appearance::dark : ui::Appearance::light);
        for (const auto& size : parents) {
            Gtk::Window parent;
            parent.set_default_size(size.width, size.height);
            parent.present();
            for (const auto& message : messages) {
                const std::string name = std::string(message.name) + " over a " + size.name + (dark ? ", dark" : ", light");
                SCOPED_TRACE(name);
                auto alert = ui::AlertWindow::create("Log In", message.text);
                auto& ok = alert->addAction("OK", ui::AlertWindow::Style::cancel, [] {});
                alert->present(parent);
                auto& label = alert->messageLabel();
                ASSERT_TRUE(test::runMainLoopUntil([&] { return ok.get_height() > 0 && label.get_height() > 0; }));
                std::string picturePath;
                for (char c : "alert-" + name + ".png") picturePath += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '-';
                ASSERT_TRUE(test::saveWindowPng(alert->window(), picturePath));
                GError* error = nullptr;
                GRef<GdkPixbuf> picture(gdk_pixbuf_new_from_file(test::pngPath(picturePath).c_str(), &error), adopt);
                ASSERT_TRUE(picture) << (error ? error->message : "");

                const std::string text = label.get_text();
                ASSERT_EQ(text, message.text) << "the label holds the whole message";
                const int start = int(text.rfind(message.lastWord));
                const Box word = drawnBox(label, alert->window(), start, int(text.size()) - 1);
                // The message scrolls past the screen's room: what of it shows is the scroller's.
                auto* scroller = label.get_ancestor(GTK_TYPE_SCROLLED_WINDOW);
                ASSERT_NE(scroller, nullptr);
                const Box shown = boundsIn(scroller->gobj(), alert->window());
                EXPECT_GE(word.y, shown.y) << "the last word is above the message's part of the alert";
                EXPECT_LE(word.y + word.height, shown.y + shown.height)
                    << "the last word, at y " << word.y << ", is below the message's part of the alert, which ends at "
                    << shown.y + shown.height;
                EXPECT_LE(word.y + word.height, alert->window().get_height()) << "the last word is below the alert";
                // And no taller than what it shows: the last word near its foot, above the button.
                EXPECT_LT(alert->window().get_height(), word.y + word.height + 120) << "the alert is taller than its message";
                // Each character of the word leaves some ink; a word clipped away leaves none.
                EXPECT_GE(inkIn(picture.get(), word), 3 * int(message.lastWord.size())) << "no ink where the last word is";
                test::click(ok);
            }
        }
    }
    ui::setAppearance(ui::Appearance::light);
}

}  // namespace
}  // namespace velmora

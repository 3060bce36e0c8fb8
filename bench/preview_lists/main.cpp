// A presented JSON array of numbers or a UITable of rows, through the app's run context
// over a real window: the time from the request until the presented window has drawn
// its first frame, how long after a jump to the end the last row shows on screen, how
// many widgets the window holds then, and the process's peak memory.
//
//   bench_preview_lists_tool json|table COUNT [LIMIT_SECONDS]
//
// With BENCH_PNG_DIR set, the window is also saved there as a PNG at its first frame and
// after the jump, to look at.
//
// Run all four cases with: cmake --build build --target bench_preview_lists

#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "platform/MainQueue.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool runUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
        if (Clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

struct Owner : velmora::AppExecutorHooksDelegate {
    Gtk::Window* window = nullptr;
    Gtk::Window* presentationWindow() override { return window; }
};

Gtk::Window* windowAbove(Gtk::Window& parent) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &parent && window->get_mapped()) return window;
    return nullptr;
}

size_t widgetsIn(Gtk::Widget& widget) {
    size_t count = 1;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) count += widgetsIn(*child);
    return count;
}

Gtk::ScrolledWindow* scrollerIn(Gtk::Widget& widget) {
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&widget)) return scroller;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = scrollerIn(*child)) return found;
    return nullptr;
}

// Whether a label reading `text` lies inside the area `view` shows, at or below `widget`.
bool labelOnScreen(Gtk::Widget& widget, Gtk::Widget& view, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_text().raw() == text) {
        graphene_rect_t bounds;
        return label->is_drawable() && gtk_widget_compute_bounds(GTK_WIDGET(label->gobj()), GTK_WIDGET(view.gobj()), &bounds) &&
               bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= view.get_height();
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (labelOnScreen(*child, view, text)) return true;
    return false;
}

// Counts the frames the window's surface has painted.
struct FrameCounter {
    int frames = 0;
    static void painted(GdkFrameClock*, gpointer self) { ++static_cast<FrameCounter*>(self)->frames; }
};

velmora::JSONPreviewEntity numbers(size_t count) {
    using E = velmora::JSONPreviewEntity;
    E::Array array;
    array.reserve(count);
    // Whole and fractional numbers alike, as a script's array of measurements.
    for (size_t i = 0; i < count; ++i) array.push_back(E{double(i) * 0.5});
    return E{std::move(array)};
}

std::shared_ptr<velmora::UITableBridge> table(size_t count) {
    static JSCContext* context = jsc_context_new();
    velmora::OwnedValue select = velmora::js::adopt(jsc_context_evaluate(context, "(function (i) {})", -1));
    auto table = std::make_shared<velmora::UITableBridge>();
    for (size_t i = 0; i < count; ++i) {
        auto row = std::make_shared<velmora::UITableRowBridge>();
        row->addText("Row " + std::to_string(i), std::string("a subtitle"));
        row->addText(std::to_string(i * 7), std::nullopt);
        row->addButton(std::string("Open"));
        row->setOnSelect(select);
        table->addRow(row);
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_preview_lists_tool json|table COUNT [LIMIT_SECONDS]\n";
        return 2;
    }
    const std::string kind = argv[1];
    const size_t count = std::stoul(argv[2]);
    const int limit = argc > 3 ? std::atoi(argv[3]) : 180;
    char pattern[] = "/var/tmp/velmora-preview-bench-XXXXXX";
    const std::filesystem::path work = mkdtemp(pattern);
    setenv("HOME", (work / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    std::filesystem::create_directories(work / "home");

    gtk_init();
    Gtk::init_gtkmm_internals();
    // Frames from the scroll bar's fading would only blur the figures.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    velmora::platform::MainQueue::markMainThread();
    Gtk::Window parent;
    parent.set_default_size(800, 700);
    parent.present();
    runUntil([&] { return parent.get_mapped(); }, Clock::now() + std::chrono::seconds(20));
    auto owner = std::make_shared<Owner>();
    owner->window = &parent;
    auto hooks = std::make_shared<velmora::AppExecutorHooks>();
    hooks->delegate = owner;

    const auto madeAt = Clock::now();
    auto json = kind == "json" ? numbers(count) : velmora::JSONPreviewEntity{};
    auto rows = kind == "table" ? table(count) : nullptr;
    const double making = millisecondsSince(madeAt);

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(limit);
    if (rows) hooks->presentPreview(rows, false, nullptr);
    else hooks->presentPreview(json, false, nullptr);
    const double presenting = millisecondsSince(start);
    Gtk::Window* shown = nullptr;
    FrameCounter counter;
    if (!runUntil([&] { return (shown = windowAbove(parent)) != nullptr; }, deadline)) {
        std::cout << kind << " " << count << ": no window within " << limit << " s" << std::endl;
        std::_Exit(3);
    }
    GdkFrameClock* clock = gdk_surface_get_frame_clock(gtk_native_get_surface(GTK_NATIVE(shown->gobj())));
    g_signal_connect(clock, "after-paint", G_CALLBACK(&FrameCounter::painted), &counter);
    if (!runUntil([&] { return counter.frames > 0; }, deadline)) {
        std::cout << kind << " " << count << ": no frame within " << limit << " s" << std::endl;
        std::_Exit(3);
    }
    const double firstFrame = millisecondsSince(start);
    const char* pngFolder = std::getenv("BENCH_PNG_DIR");
    auto save = [&](const char* moment) {
        if (!pngFolder) return;
        const std::string path = std::string(pngFolder) + "/preview-" + kind + "-" + std::to_string(count) + "-" + moment + ".png";
        runUntil([&] { return velmora::ui::saveSnapshot(*shown, path); }, Clock::now() + std::chrono::seconds(10));
    };
    save("first");

    // A jump to the end, as dragging the scroll bar down does: the time until a frame
    // shows the last row on screen.
    double jump = -1;
    if (auto* scroller = scrollerIn(*shown)) {
        const std::string last = (kind == "json" ? "Index " : "Row ") + std::to_string(count - 1);
        auto adjustment = scroller->get_vadjustment();
        int checked = counter.frames;
        const auto jumpedAt = Clock::now();
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        if (runUntil(
                [&] {
                    if (counter.frames == checked) return false;
                    checked = counter.frames;
                    return labelOnScreen(*scroller, *scroller, last);
                },
                Clock::now() + std::chrono::seconds(limit)))
            jump = millisecondsSince(jumpedAt);
    }
    save("end");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %zu: first frame %.0f ms (request returned after %.0f ms; data made in %.0f ms), "
                "last row on screen %.0f ms after a jump to the end, %zu widgets in the window, peak RSS %.0f MB\n",
                kind.c_str(), count, firstFrame, presenting, making, jump, widgetsIn(*shown), double(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
    std::filesystem::remove_all(work);
    // Tearing down the window's widgets is not measured.
    std::_Exit(0);
}

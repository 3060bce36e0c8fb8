// The scripts tab with 10,000 scripts in the folder: how long one search keystroke
// takes from the text change to the grid's model holding the new tiles (filter on the
// search queue, then the model update on the main loop; target at most 16 ms), and
// how many tile widgets exist (the grid makes tiles only for what is on screen).
// Run with: cmake --build build --target bench_script_list_grid

#include "Velmora/scriptlist/ScriptListScreen.h"
#include "Velmora/ui/NavigationStack.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "platform/MainQueue.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

}  // namespace

int main() {
    char pattern[] = "/var/tmp/velmora-grid-bench-XXXXXX";
    const std::filesystem::path work = mkdtemp(pattern);
    setenv("HOME", (work / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    const auto folder = work / "data" / "velmora" / "Documents";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(work / "home");
    const char* words[] = {"Weather", "Calendar", "Tools", "Peek", "Reminders", "Widget", "Backup", "Notes"};
    const velmora::FileVariables variables("magic", "blue", false, {});
    const std::string header = velmora::FileVariablesManager::header(variables);
    for (int i = 0; i < 10000; ++i) {
        const std::string name = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i);
        std::ofstream(folder / (name + ".js")) << header << "log(" << i << ")\n";
    }

    gtk_init();
    Gtk::init_gtkmm_internals();
    velmora::platform::MainQueue::markMainThread();
    auto queue = std::make_shared<velmora::platform::OperationQueue>(1, "file operations");
    auto watcher = velmora::FileRepresentationWatcher::create(queue);
    watcher->startWatching();
    if (!runUntil([&] { return watcher->hasPublishedFirstList() && watcher->fileRepresentations().size() == 10000; },
                  std::chrono::seconds(120))) {
        std::cerr << "the folder was not listed\n";
        return 1;
    }
    auto screen = velmora::ScriptListScreen::create({watcher, queue, nullptr, {}});
    velmora::ui::NavigationStack stack(screen);
    Gtk::Window window;
    window.set_default_size(1024, 768);
    window.set_child(stack);
    window.present();
    runUntil([&] { return window.get_mapped() && screen->liveTileCount() > 0; }, std::chrono::seconds(20));
    // Let layout settle for a few frames.
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    const std::size_t tiles = screen->liveTileCount();

    gtk_search_entry_set_search_delay(screen->searchEntry().gobj(), 0);
    // Typing "cal", "cale", deleting back to "ca", a new word, clearing: refinements and full searches.
    const char* keystrokes[] = {"c", "ca", "cal", "cale", "calen", "cale", "cal", "ca", "c", "",
                                "w", "we", "wea", "weat", "weath", "t", "to", "too", "tool", ""};
    // Frames the window has painted, to wait for the grid to show a keystroke's tiles.
    auto clock = window.get_frame_clock();
    int paints = 0;
    clock->signal_paint().connect([&] { ++paints; });
    std::vector<double> millis, frames;
    for (int round = 0; round < 3; ++round) {
        for (const char* text : keystrokes) {
            const std::size_t before = screen->searchUpdates();
            const auto start = Clock::now();
            screen->searchEntry().set_text(text);
            // The grid's model shows this keystroke's results...
            runUntil([&] { return screen->searchUpdates() != before; }, std::chrono::seconds(10));
            const auto updated = Clock::now();
            millis.push_back(std::chrono::duration<double, std::milli>(updated - start).count());
            // ...and then the window has painted them; the next key comes after that, as
            // a typist's would.
            const int painted = paints;
            runUntil([&] { return paints > painted; }, std::chrono::seconds(10));
            frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - updated).count());
        }
    }
    std::sort(millis.begin(), millis.end());
    std::sort(frames.begin(), frames.end());
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    std::printf("search keystroke over 10,000 scripts (text change to grid model updated): median %.2f ms, "
                "90th percentile %.2f ms, max %.2f ms (target at most 16 ms)\n",
                millis[millis.size() / 2], millis[millis.size() * 9 / 10], millis.back());
    std::printf("then to the next painted frame: median %.2f ms, max %.2f ms\n", frames[frames.size() / 2],
                frames.back());
    std::printf("tile widgets with 10,000 scripts in a 1024x768 window: %zu after start, %zu after searching\n", tiles,
                screen->liveTileCount());
    watcher->stopWatching();
    queue->waitUntilAllOperationsAreFinished();
    std::filesystem::remove_all(work);
    return 0;
}

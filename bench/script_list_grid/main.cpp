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
#include <map>
#include <set>
#include <string>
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
    // "1234" narrows to a single tile and deleting it grows back past a screenful, so
    // the grid has to make and let go of tiles, not only show others in the same places.
    const char* keystrokes[] = {"c", "ca", "cal", "cale", "calen", "cale", "cal", "ca", "c", "",
                                "w", "we", "wea", "weat", "weath", "t", "to", "too", "tool", "",
                                "1", "12", "123", "1234", "123", "12", "1", ""};
    // Frames the window has finished, to wait for the grid to show a keystroke's tiles. A
    // keystroke that leaves every visible tile as it was paints nothing, so the wait is
    // for the end of the next frame, painted or not.
    auto clock = window.get_frame_clock();
    int frameEnds = 0;
    g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, int* count) { ++*count; }),
                     &frameEnds);
    std::vector<double> millis, updates, frames;
    std::map<std::string, std::vector<double>> byText;
    for (int round = 0; round < 3; ++round) {
        for (const char* text : keystrokes) {
            const std::size_t before = screen->searchUpdates();
            const auto start = Clock::now();
            screen->searchEntry().set_text(text);
            // The grid's model shows this keystroke's results (the search runs on its own
            // queue; the loop iteration that applies the results is the main thread's share)...
            double update = 0;
            while (screen->searchUpdates() == before && Clock::now() - start < std::chrono::seconds(10)) {
                const auto iteration = Clock::now();
                g_main_context_iteration(nullptr, FALSE);
                if (screen->searchUpdates() != before)
                    update = std::chrono::duration<double, std::milli>(Clock::now() - iteration).count();
            }
            const auto updated = Clock::now();
            millis.push_back(std::chrono::duration<double, std::milli>(updated - start).count());
            updates.push_back(update);
            byText[*text ? text : "(cleared)"].push_back(millis.back());
            // ...and then the window's next frame has shown them; the next key comes after
            // that, as a typist's would.
            const int ended = frameEnds;
            clock->request_phase(Gdk::FrameClock::Phase::UPDATE);
            runUntil([&] { return frameEnds > ended; }, std::chrono::seconds(10));
            frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - updated).count());
        }
    }
    // The measurement counts only if the tiles show scripts: after the last keystroke
    // cleared the search, labels on screen carry names of the folder's scripts.
    std::set<std::string> names;
    for (const auto& script : watcher->fileRepresentations()) names.insert(script->fileName());
    std::size_t shown = 0;
    std::function<void(Gtk::Widget&)> count = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && names.count(label->get_text().raw())) ++shown;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) count(*child);
    };
    count(screen->grid());
    if (shown == 0) {
        std::cerr << "the grid's tiles show no script\n";
        return 1;
    }
    std::sort(millis.begin(), millis.end());
    std::sort(updates.begin(), updates.end());
    std::sort(frames.begin(), frames.end());
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    std::printf("search keystroke over 10,000 scripts (text change to grid model updated), %zu keystrokes: "
                "median %.2f ms, 95th percentile %.2f ms, max %.2f ms (target at most 16 ms)\n",
                millis.size(), millis[millis.size() / 2], millis[millis.size() * 95 / 100], millis.back());
    std::printf("of which the main thread's model update: median %.2f ms, 95th percentile %.2f ms, max %.2f ms\n",
                updates[updates.size() / 2], updates[updates.size() * 95 / 100], updates.back());
    // The slowest keystrokes, by their median over the rounds.
    std::vector<std::pair<double, std::string>> slowest;
    for (auto& [text, times] : byText) {
        std::sort(times.begin(), times.end());
        slowest.emplace_back(times[times.size() / 2], text);
    }
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("slowest keystrokes (median):");
    for (std::size_t i = 0; i < std::min<std::size_t>(5, slowest.size()); ++i)
        std::printf(" \"%s\" %.2f ms", slowest[i].second.c_str(), slowest[i].first);
    std::printf("\n");
    std::printf("then to the end of the next frame: median %.2f ms, max %.2f ms\n", frames[frames.size() / 2],
                frames.back());
    std::printf("tile widgets with 10,000 scripts in a 1024x768 window: %zu after start, %zu after searching "
                "(%zu tiles showing a script's name)\n",
                tiles, screen->liveTileCount(), shown);
    watcher->stopWatching();
    queue->waitUntilAllOperationsAreFinished();
    std::filesystem::remove_all(work);
    return 0;
}

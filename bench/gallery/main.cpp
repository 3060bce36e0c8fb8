// The gallery tab's speed, in a window laid out as the app's (a Scripts tab showing a
// tile's glyph and name, and a Gallery tab whose navigation stack holds the gallery
// screen), against galleries served on 127.0.0.1 by scripts/serve-gallery:
//
//  1. From the click on the Gallery tab to the end of the frame that shows its sections
//     laid out at the window's width (pictures included: the first frame after which
//     no widget of the tab moves or changes size), over the repository's gallery with a
//     warm cache (target at most 100 ms). The app makes the tab, and starts loading its
//     index, when its window is made, so the click is the first time the tab shows in
//     the process: each click runs in a fresh process over the cache on disk an earlier
//     process filled. Measured with the index loaded before the click, and with the
//     click right after the window first showed.
//     The same over a generated index of 8,000 scripts, with the click process's peak
//     resident memory beside the repository's gallery's.
//  2. Scrolling a generated index of 200 items (every section layout, 22 sections) down
//     and up, step by step, and one long section sideways: the work of each frame (from
//     the frame clock's first phase to its after-paint, i.e. layout and paint, plus the
//     scroll step that asked for it) and the interval between frames (target at most
//     16 ms per frame; median and worst).
//
// Times are wall-clock times on the main thread, from GdkFrameClock's signals.
// BENCH_FRAMES=1 prints the frames after each click, and the first frame of each scroll
// and each scrolling frame over 16 ms with its phases and the main thread's page faults
// in it (memory touched for the first time, which a frame pays for page by page);
// BENCH_FRAMES=all prints every scrolling frame too, so that a frame can be set beside
// the same step of another round (each round passes the same places step by step);
// BENCH_SCROLL_ONLY=1 leaves the clicks out.
// The servers, the click processes and the bench's folder in /var/tmp end with the bench,
// however it ends. Run with:
// cmake --build build --target bench_gallery

#include "Velmora/gallery/GalleryScreen.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Style.h"
#include "bench/ThreadCPU.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double millis(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The CPU time of the calling thread (the main thread, which lays out and paints), in ms:
// on a shared machine it moves less than wall time when other work takes the cores.
double threadCPU() { return threadCPUSeconds() * 1e3; }

// The page faults of the calling thread so far: memory touched for the first time.
long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The waits below block in the main loop rather than spin beside the frames they time; a
// timer wakes them every 2 ms to look at the clock.
void wakeEvery2ms() {
    g_timeout_add(2, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// Run in each child before it starts its program: the child ends with the bench, however
// the bench ends (a crash runs no destructor). The death signal follows the thread that
// forked the child, so children are started on the main thread only, which lives as
// long as the process; and the child must be ours, not a grandchild: without
// G_SPAWN_DO_NOT_REAP_CHILD GLib forks through an intermediate process that exits at
// once, and the signal, tied to that one, fired at once or never. A bench that ended
// before the signal was set leaves a child whose parent is already another process.
void endWithTheBench(gpointer benchPid) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != static_cast<pid_t>(reinterpret_cast<std::intptr_t>(benchPid))) _exit(1);
}
gpointer benchPid() { return reinterpret_cast<gpointer>(static_cast<std::intptr_t>(getpid())); }

// scripts/serve-gallery over a folder, for as long as this lives (or the bench).
class GalleryServer {
public:
    explicit GalleryServer(const fs::path& folder) {
        const std::string script = std::string(VELMORA_SOURCE_DIR) + "/scripts/serve-gallery";
        std::vector<const char*> argv = {"/usr/bin/python3", script.c_str(), "--max-age", "3600", folder.c_str(), nullptr};
        int out = -1;
        velmora::GErrorHolder error;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), endWithTheBench,
                                      benchPid(), &pid_, nullptr, &out, nullptr, error.out()))
            throw std::runtime_error(error.message("cannot start serve-gallery"));
        // The first line is "VELMORA_GALLERY_URL=…".
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        close(out);
        const std::string prefix = "VELMORA_GALLERY_URL=";
        if (!line.starts_with(prefix)) {
            stop();
            throw std::runtime_error("serve-gallery said: " + line);
        }
        indexURL_ = line.substr(prefix.size());
    }
    ~GalleryServer() { stop(); }
    const std::string& indexURL() const { return indexURL_; }

private:
    void stop() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
        pid_ = 0;
    }
    GPid pid_ = 0;
    std::string indexURL_;
};

// The bench's folder, removed when the bench ends, however it ends: a process forked
// before anything else waits for the bench's end of a pipe to close (the kernel closes it
// when the bench dies) and then removes the folder. Signals meant for the bench (Ctrl+C
// reaches the whole process group) do not stop it before it has.
class WorkFolder {
public:
    WorkFolder() {
        char pattern[] = "/var/tmp/velmora-gallery-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make the bench's folder");
        path_ = pattern;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the janitor's pipe");
        janitor_ = fork();
        if (janitor_ == 0) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_IGN);
            // Holding the bench's output open would keep whoever reads it waiting.
            const int null = open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2}) dup2(null, fd);
            close(ends[1]);
            char byte;
            while (true) {
                const ssize_t got = read(ends[0], &byte, 1);
                if (got == 0 || (got < 0 && errno != EINTR)) break;
            }
            std::error_code ignored;
            fs::remove_all(path_, ignored);
            _exit(0);
        }
        close(ends[0]);
        writeEnd_ = ends[1];
        if (janitor_ < 0) {
            fs::remove_all(path_);
            throw std::runtime_error("cannot start the janitor");
        }
    }
    // Removed by the janitor, waited for: gone when this returns.
    ~WorkFolder() {
        close(writeEnd_);
        waitpid(janitor_, nullptr, 0);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    pid_t janitor_ = -1;
    int writeEnd_ = -1;
};

// A gallery of `count` items made from the repository's records: sections of every
// layout in turn (featured, single, double, triple, links), the pictures copied beside.
fs::path generateGallery(const fs::path& folder, std::size_t count) {
    const fs::path source = fs::path(VELMORA_SOURCE_DIR) / "gallery" / "v1";
    nlohmann::json original;
    std::ifstream(source / "index.json") >> original;
    std::vector<nlohmann::json> featured, scripts, links;
    for (const auto& section : original["sections"]) {
        const std::string type = section["type"];
        for (const auto& item : section["items"])
            (type == "featured" ? featured : type == "links" ? links : scripts).push_back(item);
    }
    struct Kind {
        const char* type;
        const char* layout;
        std::size_t items;
    };
    const Kind kinds[] = {{"featured", nullptr, 6}, {"scripts", "single", 10}, {"scripts", "double", 12},
                          {"scripts", "triple", 15}, {"links", nullptr, 5}};
    nlohmann::json index = {{"sections", nlohmann::json::array()}};
    std::size_t made = 0, sectionNumber = 0;
    while (made < count) {
        const Kind& kind = kinds[sectionNumber % std::size(kinds)];
        // The last triple section is long, for scrolling sideways.
        const std::size_t items = std::min(count - made, kind.items);
        nlohmann::json section = {{"type", kind.type}, {"title", "Section " + std::to_string(++sectionNumber)}};
        if (kind.layout) section["layout"] = {{"type", kind.layout}};
        section["items"] = nlohmann::json::array();
        const auto& pool = std::string(kind.type) == "featured" ? featured : std::string(kind.type) == "links" ? links : scripts;
        for (std::size_t i = 0; i < items; ++i, ++made) {
            nlohmann::json item = pool[made % pool.size()];
            // Each script its own record: titles and share URLs differ.
            nlohmann::json* script = item.contains("script") ? &item["script"] : item.contains("downloadURL") ? &item : nullptr;
            if (script) {
                (*script)["title"] = (*script)["title"].get<std::string>() + " " + std::to_string(made);
                (*script)["shareURL"] = "https://velmora.app/gallery/generated-" + std::to_string(made);
            } else if (item.contains("title")) {
                item["title"] = item["title"].get<std::string>() + " " + std::to_string(made);
            }
            section["items"].push_back(item);
        }
        index["sections"].push_back(section);
    }
    fs::create_directories(folder / "v1");
    fs::copy(source / "images", folder / "v1" / "images", fs::copy_options::recursive);
    std::ofstream(folder / "v1" / "index.json") << index.dump(2);
    return folder;
}

// A gallery of `count` scripts from the repository's records, in lists of every layout
// (single, double, triple in turn) of `perSection` scripts each, pictures copied beside.
fs::path generateScriptGallery(const fs::path& folder, std::size_t count, std::size_t perSection) {
    const fs::path source = fs::path(VELMORA_SOURCE_DIR) / "gallery" / "v1";
    nlohmann::json original;
    std::ifstream(source / "index.json") >> original;
    std::vector<nlohmann::json> scripts;
    for (const auto& section : original["sections"])
        if (section["type"] == "scripts")
            for (const auto& item : section["items"]) scripts.push_back(item);
    const char* layouts[] = {"single", "double", "triple"};
    nlohmann::json index = {{"sections", nlohmann::json::array()}};
    for (std::size_t made = 0, number = 0; made < count; ++number) {
        nlohmann::json section = {{"type", "scripts"},
                                  {"title", "Section " + std::to_string(number + 1)},
                                  {"layout", {{"type", layouts[number % 3]}}},
                                  {"items", nlohmann::json::array()}};
        for (std::size_t i = 0; i < perSection && made < count; ++i, ++made) {
            nlohmann::json item = scripts[made % scripts.size()];
            item["title"] = item["title"].get<std::string>() + " " + std::to_string(made);
            item["shareURL"] = "https://velmora.app/gallery/generated-" + std::to_string(made);
            section["items"].push_back(item);
        }
        index["sections"].push_back(section);
    }
    fs::create_directories(folder / "v1");
    fs::copy(source / "images", folder / "v1" / "images", fs::copy_options::recursive);
    std::ofstream(folder / "v1" / "index.json") << index.dump();
    return folder;
}

// The frames of a window: when each began (its first phase) and ended (after-paint).
class FrameRecorder {
public:
    explicit FrameRecorder(Gtk::Window& window) : clock_(window.get_frame_clock()) {
        // Room for every frame from the start: growing the list between two frames would
        // take heap the app does not take there, possibly out of the memory the frame
        // before freed, and the next frame would pay for fresh pages the app would not.
        frames_.reserve(1 << 14);
        // A frame emits only the phases someone asked for: it begins at the first of them.
        for (const char* phase : {"flush-events", "before-paint", "update", "layout", "paint"})
            starts_.push_back(g_signal_connect(clock_->gobj(), phase, G_CALLBACK(+[](GdkFrameClock* clock, FrameRecorder* self) {
                                                   // A frame may end without after-paint (nothing painted):
                                                   // a start left from it is not this frame's.
                                                   const auto counter = gdk_frame_clock_get_frame_counter(clock);
                                                   if (!self->began_ || self->beganCounter_ != counter) {
                                                       self->began_ = Clock::now();
                                                       self->cpuBegan_ = threadCPU();
                                                       self->faultsBegan_ = threadPageFaults();
                                                       self->beganCounter_ = counter;
                                                   }
                                               }),
                                               this));
        after_ = g_signal_connect(clock_->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, FrameRecorder* self) {
                                      const auto now = Clock::now();
                                      const double cpu = threadCPU();
                                      const bool begun = self->began_ && self->beganCounter_ == gdk_frame_clock_get_frame_counter(clock);
                                      const long faults = threadPageFaults();
                                      self->frames_.push_back({begun ? *self->began_ : now, now, begun ? self->cpuBegan_ : cpu,
                                                               cpu, begun ? faults - self->faultsBegan_ : 0,
                                                               self->layout ? self->layout() : 0});
                                      self->began_.reset();
                                  }),
                                  this);
    }
    ~FrameRecorder() {
        for (gulong id : starts_) g_signal_handler_disconnect(clock_->gobj(), id);
        g_signal_handler_disconnect(clock_->gobj(), after_);
        for (gulong id : phases_) g_signal_handler_disconnect(clock_->gobj(), id);
    }
    // Ends of the update, layout and paint phases of the last frame (our handlers run
    // after the toolkit's).
    void watchPhases() {
        for (int i = 0; i < 3; ++i)
            phases_.push_back(g_signal_connect_swapped(clock_->gobj(), i == 0 ? "update" : i == 1 ? "layout" : "paint",
                                                       G_CALLBACK(+[](Clock::time_point* end) { *end = Clock::now(); }),
                                                       &phaseEnds[i]));
    }
    Clock::time_point phaseEnds[3];
    struct Frame {
        Clock::time_point began, ended;
        double cpuBegan, cpuEnded;  // the main thread's CPU time (threadCPU)
        long pageFaults;            // the main thread's, during the frame
        // What `layout` said after the frame.
        std::size_t layout;
    };
    // A digest of the places and sizes of the widgets watched, read after each frame.
    std::function<std::size_t()> layout;
    const std::vector<Frame>& frames() const { return frames_; }
    // Runs the loop until `ready`, then until a frame has ended after that and no frame
    // has ended for `quiet`: the end of the last frame, or none when frames went on past
    // `limit`. The frame after `ready` is asked for: on a busy machine the last frame
    // before it can be older than `quiet`, and what `ready` changed not yet laid out.
    std::optional<Clock::time_point> settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                                            const std::function<bool()>& ready) {
        const auto deadline = Clock::now() + limit;
        std::optional<std::size_t> framesWhenReady;
        while (Clock::now() < deadline) {
            g_main_context_iteration(nullptr, TRUE);
            if (!ready()) {
                framesWhenReady.reset();
                continue;
            }
            if (!framesWhenReady) {
                framesWhenReady = frames_.size();
                gdk_frame_clock_request_phase(clock_->gobj(), GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
                continue;
            }
            if (frames_.size() <= *framesWhenReady) continue;
            if (Clock::now() - frames_.back().ended >= quiet) return frames_.back().ended;
        }
        return std::nullopt;
    }

private:
    Glib::RefPtr<Gdk::FrameClock> clock_;
    gulong after_ = 0;
    std::vector<gulong> starts_, phases_;
    std::optional<Clock::time_point> began_;
    double cpuBegan_ = 0;
    long faultsBegan_ = 0;
    gint64 beganCounter_ = -1;
    std::vector<Frame> frames_;
};

// A window as the app's: the Scripts tab showing, the Gallery tab beside it.
struct TabWindow {
    explicit TabWindow(const std::string& indexURL) {
        gallery = std::make_shared<velmora::GalleryScreen>(velmora::GalleryScreen::Services{
            nullptr, nullptr, std::make_shared<velmora::GalleryClient>(indexURL)});
        stack = std::make_unique<velmora::ui::NavigationStack>(gallery);
        stack->setRootTitleShownElsewhere(true);
        // As a script tile: its glyph in the icon font, its name.
        glyph.add_css_class("glyph");
        glyph.set_text("\uf0e7");
        scripts.append(glyph);
        scripts.append(scriptName);
        tabs.add(scripts, "scripts", "Scripts");
        tabs.add(*stack, "gallery", "Gallery");
        tabs.set_transition_type(Gtk::StackTransitionType::NONE);
        tabs.set_visible_child("scripts");
        window.set_default_size(1024, 768);
        window.set_child(tabs);
        window.present();
    }
    ~TabWindow() {
        window.unset_child();
        tabs.remove(*stack);
        tabs.remove(scripts);
    }
    Gtk::Stack& galleryRoot() { return static_cast<Gtk::Stack&>(gallery->view()); }
    bool showsSections() {
        return gallery->model().state() == velmora::GalleryScreenModel::State::loaded &&
               galleryRoot().get_visible_child_name() == "content";
    }
    // The places and sizes of the tab's widgets, as one number. Scroll bars are left out:
    // one under the pointer grows in an animation of its own.
    std::size_t layoutDigest() {
        std::size_t digest = std::hash<std::string>()(galleryRoot().get_visible_child_name());
        std::function<void(Gtk::Widget&)> add = [&](Gtk::Widget& widget) {
            if (dynamic_cast<Gtk::Scrollbar*>(&widget)) return;
            const auto box = widget.get_allocation();
            for (int value : {box.get_x(), box.get_y(), box.get_width(), box.get_height()})
                digest = digest * 1000003 ^ std::size_t(value);
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) add(*child);
        };
        add(galleryRoot());
        return digest;
    }
    Gtk::ScrolledWindow& sectionsScroller() {
        return *dynamic_cast<Gtk::ScrolledWindow*>(galleryRoot().get_child_by_name("content"));
    }

    Gtk::Window window;
    Gtk::Stack tabs;
    Gtk::Box scripts{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label glyph, scriptName{"Daily Summary"};
    std::shared_ptr<velmora::GalleryScreen> gallery;
    std::unique_ptr<velmora::ui::NavigationStack> stack;
};

template <typename Widget>
void collect(Gtk::Widget& root, std::vector<Widget*>& found) {
    if (auto* widget = dynamic_cast<Widget*>(&root)) found.push_back(widget);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) collect(*child, found);
}

struct Figures {
    // Room for every value from the start, for the same reason as the frame list's (made
    // before the window, so that making it takes no memory a frame freed either).
    Figures() { values.reserve(1 << 12); }
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    // Not a number when nothing was measured, rather than a read past the end.
    double median() {
        if (values.empty()) return std::nan("");
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double worst() { return values.empty() ? std::nan("") : *std::max_element(values.begin(), values.end()); }
};

// The click on the Gallery tab of a new window: to the first frame that shows the
// sections, and to the frame after which they no longer move (laid out at the window's
// width, pictures drawn). Null when the tab never came to rest.
struct ClickFigures {
    double firstFrame, laidOut;
    double laidOutCPU;  // the main thread's CPU time from the click to the end of that frame
    std::size_t pictures, picturesShown;
    long peakKiB = 0;  // the click process's largest resident size
};
std::optional<ClickFigures> clickGalleryTab(const std::string& indexURL, bool indexLoadedFirst) {
    TabWindow tab(indexURL);
    if (!runUntil([&] { return tab.window.get_mapped(); }, std::chrono::seconds(20))) return std::nullopt;
    FrameRecorder recorder(tab.window);
    // The window first shown and quiet (and the index loaded behind the hidden tab, when asked).
    if (!recorder.settle(std::chrono::milliseconds(150), std::chrono::seconds(20), [&] {
            return !indexLoadedFirst || tab.gallery->model().state() == velmora::GalleryScreenModel::State::loaded;
        }))
        return std::nullopt;
    if (indexLoadedFirst) {
        // The pictures of the hidden tab load too before anyone clicks.
        std::vector<Gtk::Picture*> pictures;
        collect(tab.galleryRoot(), pictures);
        runUntil([&] { return std::all_of(pictures.begin(), pictures.end(), [](auto* p) { return bool(p->get_paintable()); }); },
                 std::chrono::seconds(5));
    }
    recorder.layout = [&] { return tab.layoutDigest(); };
    const std::size_t framesBefore = recorder.frames().size();
    if (getenv("BENCH_FRAMES")) recorder.watchPhases();
    const auto click = Clock::now();
    const double clickCPU = threadCPU();
    tab.tabs.set_visible_child("gallery");
    if (getenv("BENCH_FRAMES")) {
        runUntil([&] { return recorder.frames().size() > framesBefore; }, std::chrono::seconds(5));
        std::fprintf(stderr, "  click at %.6f s (monotonic)\n", std::chrono::duration<double>(click.time_since_epoch()).count());
        std::fprintf(stderr, "  first frame: began %.1f, update to %.1f, layout to %.1f, paint to %.1f ms\n",
                     millis(recorder.frames()[framesBefore].began - click), millis(recorder.phaseEnds[0] - click),
                     millis(recorder.phaseEnds[1] - click), millis(recorder.phaseEnds[2] - click));
    }
    // At rest: nothing drawn for a while (scroll bars may still fade after the sections are laid out).
    if (!recorder.settle(std::chrono::milliseconds(300), std::chrono::seconds(20), [&] { return tab.showsSections(); }))
        return std::nullopt;
    const auto& frames = recorder.frames();
    std::size_t laidOut = frames.size() - 1;
    while (laidOut > framesBefore && frames[laidOut - 1].layout == frames.back().layout) --laidOut;
    if (getenv("BENCH_FRAMES"))
        for (std::size_t i = framesBefore; i < frames.size(); ++i)
            std::fprintf(stderr, "  frame %zu: %.1f to %.1f ms%s\n", i - framesBefore, millis(frames[i].began - click),
                         millis(frames[i].ended - click), i == laidOut ? " (laid out)" : "");
    std::vector<Gtk::Picture*> pictures;
    collect(tab.galleryRoot(), pictures);
    const auto shown = std::count_if(pictures.begin(), pictures.end(), [](auto* p) { return bool(p->get_paintable()); });
    return ClickFigures{millis(frames[framesBefore].ended - click), millis(frames[laidOut].ended - click),
                        frames[laidOut].cpuEnded - clickCPU, pictures.size(), std::size_t(shown)};
}

// The first frame of a scroll: its work, its main thread's CPU time and page faults.
struct FirstFrame {
    double work = 0, cpu = 0;
    long pageFaults = 0;
};

// Steps `adjustment` from its start to its end and back, one frame per step; the work
// (wall and main thread's CPU time) and interval of each frame. The end is read at each
// step, as the page may still grow.
FirstFrame scroll(Gtk::Adjustment& adjustment, FrameRecorder& recorder, double step, Figures& work, Figures& cpu,
                  Figures& intervals, std::size_t& steps) {
    FirstFrame first;
    const std::size_t stepsBefore = steps;
    std::optional<Clock::time_point> lastEnd;
    bool down = true;
    adjustment.set_value(0);
    recorder.settle(std::chrono::milliseconds(100), std::chrono::seconds(5), [] { return true; });
    while (true) {
        const double end = adjustment.get_upper() - adjustment.get_page_size(), now = adjustment.get_value();
        if (down && now >= end) down = false;
        if (!down && now <= 0) return first;
        const double value = down ? std::min(end, now + step) : std::max(0.0, now - step);
        const std::size_t before = recorder.frames().size();
        const auto asked = Clock::now();
        const double askedCPU = threadCPU();
        adjustment.set_value(value);
        const double asking = millis(Clock::now() - asked), askingCPU = threadCPU() - askedCPU;
        if (!runUntil([&] { return recorder.frames().size() > before; }, std::chrono::seconds(2))) continue;
        const auto& frame = recorder.frames().back();
        const double frameWork = asking + millis(frame.ended - frame.began);
        const bool firstOfScroll = steps == stepsBefore, slow = frameWork > 16;
        static const bool everyFrame = getenv("BENCH_FRAMES") && std::string(getenv("BENCH_FRAMES")) == "all";
        if (getenv("BENCH_FRAMES") && (everyFrame || firstOfScroll || slow))
            std::fprintf(stderr, "  %s frame at %.0f px (began at %.6f s, monotonic): step %.1f ms, update to %.1f, "
                                 "layout to %.1f, paint to %.1f, after-paint %.1f ms; CPU %.1f ms; %ld page faults\n",
                         firstOfScroll ? "first" : slow ? "slow" : "scrolling", value,
                         std::chrono::duration<double>(frame.began.time_since_epoch()).count(), asking,
                         millis(recorder.phaseEnds[0] - frame.began), millis(recorder.phaseEnds[1] - frame.began),
                         millis(recorder.phaseEnds[2] - frame.began), millis(frame.ended - frame.began),
                         askingCPU + frame.cpuEnded - frame.cpuBegan, frame.pageFaults);
        work.add(frameWork);
        cpu.add(askingCPU + frame.cpuEnded - frame.cpuBegan);
        if (steps == stepsBefore) first = {work.values.back(), cpu.values.back(), frame.pageFaults};
        if (lastEnd) intervals.add(millis(frame.ended - *lastEnd));
        lastEnd = frame.ended;
        ++steps;
    }
}

}  // namespace

// One click in a process of its own: prints "FIRST LAID_OUT LAID_OUT_CPU PICTURES SHOWN
// PEAK_KIB", the last the process's largest resident size.
int clickInThisProcess(const std::string& indexURL, bool indexLoadedFirst) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    velmora::platform::MainQueue::markMainThread();
    velmora::ui::installStyle();
    wakeEvery2ms();
    auto figures = clickGalleryTab(indexURL, indexLoadedFirst);
    if (!figures) {
        std::cerr << "the gallery tab did not come to rest\n";
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%f %f %f %zu %zu %ld\n", figures->firstFrame, figures->laidOut, figures->laidOutCPU, figures->pictures,
                figures->picturesShown, usage.ru_maxrss);
    return 0;
}

std::optional<ClickFigures> clickInAProcess(const std::string& indexURL, bool indexLoadedFirst) {
    std::vector<const char*> argv = {"/proc/self/exe", "click", indexURL.c_str(), indexLoadedFirst ? "loaded" : "now", nullptr};
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_DEFAULT, endWithTheBench, benchPid(), &out,
                      nullptr, &status, nullptr))
        return std::nullopt;
    velmora::GCharPtr text(out);
    ClickFigures figures{};
    if (!g_spawn_check_wait_status(status, nullptr) ||
        std::sscanf(text.get(), "%lf %lf %lf %zu %zu %ld", &figures.firstFrame, &figures.laidOut, &figures.laidOutCPU,
                    &figures.pictures, &figures.picturesShown, &figures.peakKiB) != 6)
        return std::nullopt;
    return figures;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "click") return clickInThisProcess(argv[2], std::string(argv[3]) == "loaded");
    // First, while this is the only thread: the janitor is forked from it.
    WorkFolder folder;
    const fs::path& work = folder.path();
    for (const char* sub : {"home", "cache", "data", "config"}) fs::create_directories(work / sub);
    setenv("HOME", (work / "home").c_str(), 1);
    setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    int status = 0;
    {
        GalleryServer repository(fs::path(VELMORA_SOURCE_DIR) / "gallery");
        GalleryServer generated(generateGallery(work / "generated", 200));

        // 1. The click. The first process fills the cache on disk and is not counted; the
        // two kinds of click take turns.
        if (!clickInAProcess(repository.indexURL(), true)) {
            std::cerr << "the repository's gallery did not show\n";
            return 1;
        }
        Figures first[2], laidOut[2], laidOutCPU[2];
        std::size_t pictures = 0, shown = 0;
        // BENCH_SCROLL_ONLY=1 leaves the clicks out, to look at the scrolling alone.
        const int clickRounds = getenv("BENCH_SCROLL_ONLY") ? 0 : 12;
        for (int round = 0; round < clickRounds; ++round) {
            for (bool loadedFirst : {true, false}) {
                auto figures = clickInAProcess(repository.indexURL(), loadedFirst);
                if (!figures) {
                    std::cerr << "the gallery tab did not come to rest\n";
                    return 1;
                }
                first[loadedFirst].add(figures->firstFrame);
                laidOut[loadedFirst].add(figures->laidOut);
                laidOutCPU[loadedFirst].add(figures->laidOutCPU);
                pictures = figures->pictures;
                shown = figures->picturesShown;
            }
        }
        for (bool loadedFirst : {true, false})
            if (clickRounds) std::printf("gallery tab click to sections drawn, warm cache, repository's gallery, %s, %zu clicks (a "
                        "process each):\n  first frame after the click: median %.1f ms, worst %.1f ms\n  frame with the "
                        "sections laid out at the window's width (%zu of %zu pictures drawn): median %.1f ms, worst "
                        "%.1f ms (target at most 100 ms)\n  main thread's CPU time to that frame's end: median %.1f ms, "
                        "worst %.1f ms\n",
                        loadedFirst ? "index loaded before the click" : "click right after the window showed",
                        first[loadedFirst].values.size(), first[loadedFirst].median(), first[loadedFirst].worst(), shown,
                        pictures, laidOut[loadedFirst].median(), laidOut[loadedFirst].worst(),
                        laidOutCPU[loadedFirst].median(), laidOutCPU[loadedFirst].worst());

        // 1b. The same click over an index of 8,000 scripts (lists of 100), warm cache:
        // how long until its sections show, and the click process's peak memory, beside
        // the repository's gallery's.
        if (clickRounds) {
            GalleryServer thousands(generateScriptGallery(work / "thousands", 8000, 100));
            Figures bigFirst, bigLaidOut, bigPeak, smallPeak;
            if (!clickInAProcess(thousands.indexURL(), true)) {
                std::cerr << "the index of 8,000 scripts did not show\n";
                return 1;
            }
            for (int round = 0; round < 3; ++round) {
                auto big = clickInAProcess(thousands.indexURL(), true);
                auto small = clickInAProcess(repository.indexURL(), true);
                if (!big || !small) {
                    std::cerr << "the gallery tab did not come to rest\n";
                    return 1;
                }
                bigFirst.add(big->firstFrame);
                bigLaidOut.add(big->laidOut);
                bigPeak.add(big->peakKiB / 1024.0);
                smallPeak.add(small->peakKiB / 1024.0);
            }
            std::printf("gallery tab click to sections drawn, warm cache, an index of 8,000 scripts (%.1f MB, lists of 100), "
                        "index loaded before the click, %zu clicks (a process each):\n  first frame after the click: median "
                        "%.1f ms, worst %.1f ms\n  frame with the sections laid out: median %.1f ms, worst %.1f ms\n  peak "
                        "resident memory of the process: median %.0f MiB, worst %.0f MiB (the repository's gallery: median "
                        "%.0f MiB)\n",
                        fs::file_size(work / "thousands" / "v1" / "index.json") / 1e6, bigFirst.values.size(), bigFirst.median(),
                        bigFirst.worst(), bigLaidOut.median(), bigLaidOut.worst(), bigPeak.median(), bigPeak.worst(),
                        smallPeak.median());
        }

        gtk_init();
        Gtk::init_gtkmm_internals();
        velmora::platform::MainQueue::markMainThread();
        velmora::ui::installStyle();
        wakeEvery2ms();

        // 2. Scrolling the generated index. What the figures are kept in is made first.
        Figures work, cpu, intervals, roundWork[3], sideWork, sideCPU, sideIntervals;
        std::vector<double> roundWorst;
        roundWorst.reserve(3);
        TabWindow tab(generated.indexURL());
        runUntil([&] { return tab.window.get_mapped(); }, std::chrono::seconds(20));
        FrameRecorder recorder(tab.window);
        recorder.watchPhases();
        tab.tabs.set_visible_child("gallery");
        // Shown, and its layout no longer changing (pictures arrive after the sections).
        recorder.layout = [&] { return tab.layoutDigest(); };
        std::optional<std::size_t> lastLayout;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!recorder.settle(std::chrono::milliseconds(300), std::chrono::seconds(30), [&] { return tab.showsSections(); })) {
                std::cerr << "the generated gallery did not show\n";
                return 1;
            }
            if (lastLayout == tab.layoutDigest()) break;
            lastLayout = tab.layoutDigest();
        }
        recorder.layout = nullptr;
        std::size_t items = 0;
        for (const auto& section : tab.gallery->model().sectionViewModels()) items += section.items.size();
        auto vertical = tab.sectionsScroller().get_vadjustment();
        if (vertical->get_upper() <= vertical->get_page_size()) {
            std::cerr << "the generated gallery was not laid out: nothing to scroll\n";
            return 1;
        }
        std::size_t steps = 0;
        // The first round draws each section for the first time; the later ones again.
        FirstFrame firstScrollFrame;
        for (int round = 0; round < 3; ++round) {
            const std::size_t before = steps;
            const auto firstOfRound = scroll(*vertical, recorder, 40, roundWork[round], cpu, intervals, steps);
            if (round == 0) firstScrollFrame = firstOfRound;
            if (getenv("BENCH_FRAMES")) std::fprintf(stderr, "  round %d: %zu frames\n", round + 1, steps - before);
            roundWorst.push_back(roundWork[round].worst());
            work.values.insert(work.values.end(), roundWork[round].values.begin(), roundWork[round].values.end());
        }
        std::printf("scrolling %zu items in %zu sections down and up (%.0f px of %.0f px per step, 3 rounds, %zu "
                    "frames):\n  frame work (scroll step, layout and paint): median %.2f ms, worst %.2f ms (target at "
                    "most 16 ms); worst of each round %.2f, %.2f, %.2f ms\n  its main thread's CPU time: median "
                    "%.2f ms, worst %.2f ms\n  frame interval: median %.2f ms, worst %.2f ms\n  the first frame "
                    "after the tab came to rest: %.2f ms, CPU %.2f ms, %ld page faults\n",
                    items, tab.gallery->model().sectionViewModels().size(), 40.0, vertical->get_upper(), steps,
                    work.median(), work.worst(), roundWorst[0], roundWorst[1], roundWorst[2], cpu.median(), cpu.worst(),
                    intervals.median(), intervals.worst(), firstScrollFrame.work, firstScrollFrame.cpu,
                    firstScrollFrame.pageFaults);
        // The section that scrolls furthest sideways.
        std::vector<Gtk::ScrolledWindow*> scrollers;
        collect(tab.sectionsScroller(), scrollers);
        Gtk::ScrolledWindow* widest = nullptr;
        for (auto* scroller : scrollers)
            if (scroller != &tab.sectionsScroller() &&
                (!widest || scroller->get_hadjustment()->get_upper() > widest->get_hadjustment()->get_upper()))
                widest = scroller;
        if (!widest || widest->get_hadjustment()->get_upper() <= widest->get_hadjustment()->get_page_size()) {
            std::cerr << "no section scrolls sideways\n";
            status = 1;
        } else {
            // Brought into view first, as a user would.
            auto* row = widest->get_parent();
            double x = 0, y = 0;
            // The scroller's child is the viewport around the column of sections.
            row->translate_coordinates(*tab.sectionsScroller().get_child()->get_first_child(), 0, 0, x, y);
            vertical->set_value(std::min(y, vertical->get_upper() - vertical->get_page_size()));
            recorder.settle(std::chrono::milliseconds(100), std::chrono::seconds(5), [] { return true; });
            std::size_t sideSteps = 0;
            for (int round = 0; round < 3; ++round)
                scroll(*widest->get_hadjustment(), recorder, 40, sideWork, sideCPU, sideIntervals, sideSteps);
            std::printf("scrolling a section sideways (%.0f px wide, 3 rounds, %zu frames):\n  frame work: median %.2f "
                        "ms, worst %.2f ms\n  its main thread's CPU time: median %.2f ms, worst %.2f ms\n  frame "
                        "interval: median %.2f ms, worst %.2f ms\n",
                        widest->get_hadjustment()->get_upper(), sideSteps, sideWork.median(), sideWork.worst(),
                        sideCPU.median(), sideCPU.worst(), sideIntervals.median(), sideIntervals.worst());
        }
    }
    return status;
}

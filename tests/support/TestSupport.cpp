/*
 * Gives tests their scratch folders, file access, main-loop waits and checks that need another
 * process. The home path is shared state: setTestHome must store it before makeTempDir builds
 * paths under it. Waits for a condition go through runMainLoopUntil, which stretches the deadline
 * with scaledTimeout before pumping the main queue.
 */
#include "support/TestSupport.h"

#include "platform/MainQueue.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace velmora::test {

namespace {
std::filesystem::path& homeStorage() {
    static std::filesystem::path home;
    return home;
}
}  // namespace

void setTestHome(const std::filesystem::path& home) {
    homeStorage() = home;
}

const std::filesystem::path& testHome() {
    return homeStorage();
}

std::filesystem::path makeTempDir(const std::string& prefix) {
    // One counter serves all prefixes, so successive calls with "a" and "b" give a-0 and b-1, and
    // no name repeats within the process.
    static std::atomic<int> counter{0};
    auto dir = testHome() / "tmp" / (prefix + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::optional<int> inChildWithSmallDisk(const std::filesystem::path& folder, int kibibytes, const std::function<int()>& check) {
    // Exit code that tells the parent the mount could not be set up. A check must therefore not
    // return 77, and only the low eight bits of its result survive the exit.
    constexpr int kNoDiskOfItsOwn = 77;
    pid_t child = fork();
    if (child == -1) throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        const std::string options = "size=" + std::to_string(kibibytes) + "k";
        // The new namespace's mounts are made private before the tmpfs goes on, since under shared
        // propagation it would also appear outside the child.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(kNoDiskOfItsOwn);
        // _exit keeps the child from running exit handlers or flushing stdio buffers copied from
        // the parent.
        _exit(check());
    }
    int status = 0;
    // A child ended by a signal has no exit code and yields -1, distinct from nullopt, which means
    // the check never ran.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    if (WEXITSTATUS(status) == kNoDiskOfItsOwn) return std::nullopt;
    return WEXITSTATUS(status);
}

bool runMainLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    return platform::MainQueue::runUntil(done, scaledTimeout(timeoutMs));
}

bool drawingGetsItsTurn(int timeoutMs) {
    constexpr int kDrawingPriority = G_PRIORITY_HIGH_IDLE + 20;  // GTK's redraw
    // Shared with the source: should its turn never come, it outlives this call.
    auto drawn = std::make_shared<bool>(false);
    g_idle_add_full(
        kDrawingPriority,
        [](gpointer data) {
            **static_cast<std::shared_ptr<bool>*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<bool>(drawn), [](gpointer data) { delete static_cast<std::shared_ptr<bool>*>(data); });
    // Sources of a more urgent priority are dispatched first, so true means the loop got down to
    // the redraw level.
    return runMainLoopUntil([&] { return *drawn; }, timeoutMs);
}

int scaledTimeout(int timeoutMs) {
    // Instrumented builds run several times slower: scripts/sanitize stretches every
    // deadline a test waits for, and nothing else.
    static const double scale = [] {
        const char* text = std::getenv("VELMORA_TEST_TIME_SCALE");
        const double value = text ? std::atof(text) : 1.0;
        // A missing, non-numeric or out-of-range value counts as 1: "3" turns 5000 ms into 15000,
        // while "0.5" leaves it at 5000.
        return value >= 1.0 && value <= 100.0 ? value : 1.0;
    }();
    return int(double(timeoutMs) * scale);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    // An empty file sets only the stream's failbit here, and str() still returns an empty string.
    out << in.rdbuf();
    return out.str();
}

std::string desktopEntryProblems(const std::filesystem::path& path) {
    const char* argv[] = {"desktop-file-validate", path.c_str(), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                      &status, &error)) {
        std::string message = std::string("desktop-file-validate did not run: ") + error->message;
        g_error_free(error);
        return message;
    }
    // Hints are advice (a category one could add); errors and warnings are faults.
    std::string problems;
    std::istringstream lines(std::string(out ? out : "") + (err ? err : ""));
    for (std::string line; std::getline(lines, line);)
        if (line.find("hint:") == std::string::npos && !line.empty()) problems += line + "\n";
    g_free(out);
    g_free(err);
    // A failing exit that printed nothing but hints must still give a non-empty result, because
    // empty means the entry passed.
    if (problems.empty() && !g_spawn_check_wait_status(status, nullptr)) problems = "desktop-file-validate failed";
    return problems;
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << contents;
}

}  // namespace velmora::test

#pragma once
// Helpers every test executable shares.

#include <glib-object.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// The per-process temporary home (on disk, not tmpfs, so extended attributes work).
// HOME and XDG_DATA_HOME point here for the whole test run.
const std::filesystem::path& testHome();

// A fresh, empty folder under the test home; removed with the process' home.
std::filesystem::path makeTempDir(const std::string& prefix = "dir");

// Drives the main loop until `done` is true; false when `timeoutMs` passed first.
bool runMainLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the main loop until a source at GTK's drawing priority has had its turn, or
// `timeoutMs` passed; whether it had. Work that never leaves the main loop idle enough
// for that starves the drawing of every window.
bool drawingGetsItsTurn(int timeoutMs = 5000);
// A deadline in milliseconds, stretched by VELMORA_TEST_TIME_SCALE (sanitized runs).
int scaledTimeout(int timeoutMs);

// Runs `check` in a forked child that sees, at `folder`, a disk of `kibibytes` of its
// own (mounted in a mount namespace of its own, so no other process sees it), and gives
// what `check` returned as the child's exit status; none where the test may not mount.
std::optional<int> inChildWithSmallDisk(const std::filesystem::path& folder, int kibibytes, const std::function<int()>& check);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

// What desktop-file-validate finds wrong with the desktop entry at `path`: empty for an
// entry a launcher accepts, its complaints (or why it could not run) otherwise.
std::string desktopEntryProblems(const std::filesystem::path& path);

// Counts live objects through weak references.
struct LiveCount {
    int live = 0;
    std::vector<GObject*> alive;
    static void died(gpointer data, GObject* object) {
        auto* self = static_cast<LiveCount*>(data);
        --self->live;
        std::erase(self->alive, object);
    }
    void watch(gpointer object) {
        ++live;
        alive.push_back(G_OBJECT(object));
        g_object_weak_ref(G_OBJECT(object), &LiveCount::died, this);
    }
    ~LiveCount() {
        for (GObject* object : alive) g_object_weak_unref(object, &LiveCount::died, this);
    }
};

}  // namespace velmora::test

/*
 * Builds one throwaway home per process and points the environment at it, so a target must ask for
 * it before other code looks up those folders. A failed setup or a broken invariant aborts; a
 * failed file write throws.
 */
#include "fuzz/FuzzSupport.h"

#include "platform/MainQueue.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velmora::fuzz {

namespace {

std::filesystem::path makeHome() {
    // /var/tmp is on disk: extended attributes work there, unlike on tmpfs.
    std::string pattern = "/var/tmp/velmora-fuzz-XXXXXX";
    // mkdtemp replaces the X's inside this buffer, so the string holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("velmora fuzz: cannot make a private home");
        std::abort();
    }
    std::filesystem::path home(pattern);
    for (const char* folder : {"data", "config", "cache"}) std::filesystem::create_directories(home / folder);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    platform::MainQueue::markMainThread();
    return home;
}

void removeHome() {
    std::error_code ignored;
    std::filesystem::remove_all(privateHome(), ignored);
}

}  // namespace

const std::filesystem::path& privateHome() {
    static const std::filesystem::path home = [] {
        auto made = makeHome();
        return made;
    }();
    // Registered after `home` is built: exit handlers run in reverse order, so the folder is
    // removed while its path still exists.
    static const bool cleanupRegistered = [] { return std::atexit(removeHome) == 0; }();
    (void)cleanupRegistered;
    return home;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches a write that fails only then.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void invariantBroken(const char* what) {
    std::fprintf(stderr, "velmora fuzz: %s\n", what);
    std::abort();
}

}  // namespace velmora::fuzz

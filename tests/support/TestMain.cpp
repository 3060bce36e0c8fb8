// The main of every test executable: a private home on disk for the whole run, so no
// test reads or writes the developer's real data.

#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace velmora::test {
void setTestHome(const std::filesystem::path& home);
}

int main(int argc, char** argv) {
    // /var/tmp is on disk here; tmpfs would refuse user extended attributes.
    std::string pattern = "/var/tmp/velmora-test-XXXXXX";
    if (!mkdtemp(pattern.data())) return 2;
    std::filesystem::path home(pattern);
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "cache");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    velmora::test::setTestHome(home);
    velmora::platform::MainQueue::markMainThread();

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}

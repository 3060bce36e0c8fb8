#pragma once
// Helpers every test executable shares.

#include <filesystem>
#include <functional>
#include <string>

namespace velmora::test {

// The per-process temporary home (on disk, not tmpfs, so extended attributes work).
// HOME and XDG_DATA_HOME point here for the whole test run.
const std::filesystem::path& testHome();

// A fresh, empty folder under the test home; removed with the process' home.
std::filesystem::path makeTempDir(const std::string& prefix = "dir");

// Drives the main loop until `done` is true; false when `timeoutMs` passed first.
bool runMainLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// A deadline in milliseconds, stretched by VELMORA_TEST_TIME_SCALE (sanitized runs).
int scaledTimeout(int timeoutMs);

// Makes a file or folder unwritable for the test's lifetime: read-only permissions for
// ordinary users; root ignores those, so for root the file system's immutable flag.
// `holds()` is false where neither works (the test should then skip).
class Unwritable {
public:
    explicit Unwritable(std::filesystem::path path);
    ~Unwritable();
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    bool holds() const { return holds_; }

private:
    std::filesystem::path path_;
    std::filesystem::perms previous_{};
    bool immutable_ = false;
    bool holds_ = false;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace velmora::test

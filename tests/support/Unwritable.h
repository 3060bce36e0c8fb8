#pragma once

#include <filesystem>

namespace velmora::test {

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

}  // namespace velmora::test

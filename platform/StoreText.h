#pragma once
// The text of a store file several processes share (the notification and voice-shortcut
// stores), read within a bound. A store that cannot be read is reported with the reason a
// person can act on, never read as empty: an empty list written back would lose every
// entry the file held.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

struct StoreText {
    std::optional<std::string> text;     // absent when there is no file yet: an empty store
    std::optional<std::string> problem;  // why the file that is there cannot be read
    bool notRegularFile = false;         // that item is no file at all (a folder, FIFO or device)
};

// Reads `file`, a regular file of at most `limit` bytes.
StoreText readStoreText(const std::filesystem::path& file, std::size_t limit);

}  // namespace velmora::platform

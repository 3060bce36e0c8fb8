#pragma once
// Saving a script in place without ever losing it.
//
// A script's identity is its file's inode, so saves overwrite the file in place instead
// of replacing it. An overwrite cut short (the process killed, the machine off) would
// leave the file empty or cut, so a save first writes the new bytes to a hidden sidecar
// beside the file and publishes it by rename, then overwrites the file and fsyncs it,
// then removes the sidecar. A sidecar still there means a save did not finish: opening
// or listing the script puts the sidecar's bytes back into the file.
//
// Callers hold the file's coordinated write (saves) or nothing (recovery takes it).

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace velmora {

struct RecoverableSave {
    using LinkPolicy = platform::LinkPolicy;

    // The points between the steps of a save, for tests that stop a save there.
    enum class Step { sidecarPartlyWritten, sidecarPublished, filePartlyWritten, fileWritten };

    // ".<file name>.saving" beside the file: hidden, so listings never show it, and
    // without the script extension. A file name too long for that keeps its start and
    // gets a digest of the whole name: ".<start>~<digest>.saving".
    static std::filesystem::path sidecarURL(const std::filesystem::path& fileURL);

    // Writes `data` as the whole content of the regular file at `fileURL` (creating it
    // when missing) through a sidecar. Throws std::filesystem::filesystem_error, or
    // platform::NotRegularFileError for an item that is no regular file (or a link,
    // with refuseLinks) — that item is left as it was.
    static void write(const std::filesystem::path& fileURL, std::string_view data, LinkPolicy policy);

    // Puts `prefix` in front of the content of the existing regular file at `fileURL`,
    // through a sidecar as `write` does. The content is copied in pieces, never held
    // whole, so a file of any size takes no more memory than a small one. Throws as
    // `write` does (also when the file is missing).
    static void prepend(const std::filesystem::path& fileURL, std::string_view prefix, LinkPolicy policy);

    // Finishes a save that did not complete: when a sidecar is there and the file is a
    // cut-short version of it, or older than it, the sidecar's bytes go into the file in
    // place. A sidecar that is no longer needed (the file holds its bytes, was changed
    // after it, or is gone) is removed. True when the file was restored. Never throws:
    // a recovery that fails leaves the sidecar for the next try.
    static bool recover(const std::filesystem::path& fileURL);

    // Called at each step of every save in this process; tests end the process there.
    static void setStepHookForTesting(std::function<void(Step)> hook);
};

}  // namespace velmora

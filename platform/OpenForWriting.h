#pragma once
// Whether a file is still being written: a program that holds it open for writing (a
// shell's redirection, a copy) would put its next write over anything written in
// between, so such a file is left alone until that program is done.

#include <filesystem>

namespace velmora::platform {

// Whether any process, this one included, holds the regular file at `path` open for
// writing. A missing file is not. Asked of the kernel through a read lease, which it
// grants only while no descriptor anywhere is open for writing: one open and two
// fcntl calls, however many processes run. Where no lease can be had (a file of
// another user, a file system without leases), the open descriptors of every process
// this one may inspect are looked through instead.
bool isOpenForWriting(const std::filesystem::path& path);

// That look through the open descriptors of every process this one may inspect (all
// of `/proc`), on its own: what isOpenForWriting falls back to.
bool isOpenForWritingInProcessTable(const std::filesystem::path& path);

}  // namespace velmora::platform

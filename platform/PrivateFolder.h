#pragma once
// This user's own folder in the shared temporary folder, for files handed on to other
// programs (an export, a picked copy). Other users can write to the shared folder: a
// file of ours there could be read by them, or a link they place could redirect our
// write. Inside a folder only this user may enter, neither can happen.

#include <filesystem>

namespace velmora::platform {

// "velmora-UID" in the temporary folder, made with mode 0700 when missing. Throws
// std::runtime_error when that name is taken by anything but a folder of this user
// closed to everyone else.
std::filesystem::path privateTemporaryFolder();

}  // namespace velmora::platform

#pragma once
// File operations with the semantics scripts rely on, whatever the library defaults:
// move and copy never replace an existing item (an atomic no-replace rename; a copy
// that creates every item exclusively, recursing into folders), removing a missing
// item or the root folder fails, and creating an existing folder fails unless
// intermediate folders were asked for. Failures throw FileOperationError with a
// readable text naming the item.

#include "VelmoraKit/runtime/LocalizedError.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::fileops {

class FileOperationError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
};

void moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
void copyItem(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file, a link (not its target) or a folder with its contents; never the
// root folder, nor a path ending in "." or "..".
void removeItem(const std::filesystem::path& path);
void createDirectory(const std::filesystem::path& path, bool withIntermediateDirectories);
// Entry names, one level deep, hidden ones included, in the order the system lists them.
std::vector<std::string> contentsOfDirectory(const std::filesystem::path& path);

}  // namespace velmora::fileops

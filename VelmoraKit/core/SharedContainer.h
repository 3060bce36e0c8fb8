#pragma once
// Where the processes of the system meet on disk: the app group container
// ($XDG_DATA_HOME/velmora), created with its Documents/ and Library/ whenever it is asked for.

#include <filesystem>

namespace velmora::SharedContainer {

std::filesystem::path directory();
std::filesystem::path documentsDirectory();
std::filesystem::path libraryDirectory();

}  // namespace velmora::SharedContainer

#include "VelmoraKit/core/SharedContainer.h"

#include "platform/AppGroup.h"

namespace velmora::SharedContainer {

// Resolving the container creates it with Documents/ and Library/, so writers never
// fail for a missing folder.
std::filesystem::path directory() { return platform::AppGroup::containerURL(); }
std::filesystem::path documentsDirectory() { return directory() / "Documents"; }
std::filesystem::path libraryDirectory() { return directory() / "Library"; }

}  // namespace velmora::SharedContainer

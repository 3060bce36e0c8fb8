#pragma once
// The type-identifier hierarchy that shared content and intent files are tested against.

#include <string>

namespace velmora::TypeIdentifier {

// True when `type` is `parent` or descends from it. An empty type conforms to nothing.
bool conforms(const std::string& type, const std::string& parent);

}  // namespace velmora::TypeIdentifier

#pragma once
// What the share sheet is handed: script values as they are, except that a text
// naming an existing file (and holding no line break) stands for that file.

#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <string>

namespace velmora {

// A file to share; never handed to scripts.
class ShareSheetFileItem : public BridgeObject {
public:
    explicit ShareSheetFileItem(std::string path) : path(std::move(path)) {}
    std::string_view bridgeClassName() const override { return "ShareSheetFileItem"; }
    const std::string path;
};

// The activity items for the script's items, in order.
NativeArray shareSheetActivityItems(const NativeArray& items);

}  // namespace velmora

#pragma once
// `QuickLook`: shows any value in the preview that fits it best.

#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <string>

namespace velmora {

class QuickLookBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static QuickLookBridgeError unsupported(const std::string& typeName) {
        return QuickLookBridgeError("Cannot QuickLook object of type " + typeName + ".");
    }
    static QuickLookBridgeError itemUnavailable() { return QuickLookBridgeError("Item to present missing. Cannot present 'null'."); }
};

namespace QuickLook {

// The tree the JSON preview shows; throws std::invalid_argument for a value that has
// no place in it (a bridge object).
JSONPreviewEntity previewEntity(const NativeValue& value);

// Whether the preview window can show this local file: images, text and PDF.
bool canPreviewFile(const std::string& path);

}  // namespace QuickLook
}  // namespace velmora

#pragma once
// `QuickLook`: shows any value in the preview that fits it best.

#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <cstdint>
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

// What a preview shows of a text file: its first `limit` bytes at most, cut before a
// character, so that a log of gigabytes opens at once instead of freezing the window.
struct PreviewText {
    enum class Status { ok, unreadable, notText } status = Status::ok;
    std::string text;
    std::uintmax_t fileSize = 0;
    bool isCut() const { return text.size() < fileSize; }
    // The line shown above a cut text ("Showing the first 1.0 MB of 3.2 GB."); empty
    // when the whole file is shown.
    std::string cutNotice() const;
};
constexpr std::size_t kPreviewTextLimit = 1 << 20;
PreviewText previewText(const std::string& path, std::size_t limit = kPreviewTextLimit);
// The same for a text a script presents: a string of many megabytes on one line would
// hold the window for minutes while it is laid out.
PreviewText previewOfText(const std::string& text, std::size_t limit = kPreviewTextLimit);

}  // namespace QuickLook
}  // namespace velmora

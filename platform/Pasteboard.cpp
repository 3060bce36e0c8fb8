/*
 * Keeps one process-wide pasteboard behind a replaceable shared pointer, and answers in-memory
 * reads from a variant holding at most one kind of content.
 */
#include "platform/Pasteboard.h"

namespace velmora::platform {

namespace {
std::shared_ptr<Pasteboard>& installed() {
    static std::shared_ptr<Pasteboard> pasteboard = std::make_shared<InProcessPasteboard>();
    return pasteboard;
}
}  // namespace

Pasteboard& Pasteboard::general() { return *installed(); }

void Pasteboard::setGeneral(std::shared_ptr<Pasteboard> pasteboard) {
    installed() = pasteboard ? std::move(pasteboard) : std::make_shared<InProcessPasteboard>();
}

std::optional<std::string> InProcessPasteboard::string() {
    // A read yields a copy, and none when an image or nothing is held.
    if (auto* text = std::get_if<std::string>(&content_)) return *text;
    return std::nullopt;
}

std::optional<PlatformImage> InProcessPasteboard::image() {
    if (auto* image = std::get_if<PlatformImage>(&content_)) return *image;
    return std::nullopt;
}

}  // namespace velmora::platform

#pragma once
// The general pasteboard: one text or one image, shared by everything that copies and
// pastes. Processes without a display keep it in memory; the app replaces it with the
// display's clipboard (setGeneral). Main thread only.

#include "platform/PlatformImage.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmora::platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Each setter replaces whatever the pasteboard held.
    virtual void setString(const std::string& text) = 0;
    virtual void setImage(const PlatformImage& image) = 0;
    // None when the pasteboard holds no text (or no image).
    virtual std::optional<std::string> string() = 0;
    virtual std::optional<PlatformImage> image() = 0;

    static Pasteboard& general();
    // Installs the pasteboard `general()` answers; null goes back to the in-memory one.
    static void setGeneral(std::shared_ptr<Pasteboard> pasteboard);
};

// The pasteboard of a process without a display: it lives as long as the process.
class InProcessPasteboard : public Pasteboard {
public:
    void setString(const std::string& text) override { content_ = text; }
    void setImage(const PlatformImage& image) override { content_ = image; }
    std::optional<std::string> string() override;
    std::optional<PlatformImage> image() override;

private:
    std::variant<std::monostate, std::string, PlatformImage> content_;
};

}  // namespace velmora::platform

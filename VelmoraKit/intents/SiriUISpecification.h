#pragma once
// What a Siri run presented, kept for the intents UI process, and its JSON form.

#include "platform/PlatformImage.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace velmora::intents {

struct SiriUISize {
    double width = 0;
    double height = 0;
    bool operator==(const SiriUISize&) const = default;
};

enum class SiriUIWidgetFamily { small, medium, large };
std::optional<SiriUIWidgetFamily> siriUIWidgetFamilyFromRawValue(const std::string& raw);
std::string rawValue(SiriUIWidgetFamily family);

// Reading or writing failed; `what()` is the description.
class SiriUISpecificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pixels per point the intents UI draws a widget at: sharp on a screen of scale 2,
// and shrunk evenly on one of scale 1.
inline constexpr double kWidgetPreviewScale = 2;

struct SiriUISpecification {
    struct PresentWebsite { std::string url; };
    struct QuickLook { std::string url; };
    struct PreviewString { std::string string; };
    struct PreviewImage { platform::PlatformImage image; };
    struct PreviewTable { nlohmann::json table; };  // the table's own serialized form
    // `sharpImages`: the pixels the widget's symbols were drawn at where the script ran
    // (SharpWidgetImages), so the window that shows the widget draws them sharp; stored
    // only when there are some.
    struct PreviewWidget {
        nlohmann::json widgetData;
        SiriUIWidgetFamily widgetFamily;
        nlohmann::json sharpImages = nlohmann::json::array();
    };
    struct PresentWebViewWithHTML { std::string html; std::optional<std::string> baseURL; std::optional<SiriUISize> preferredSize; };
    struct PresentWebViewWithFilePath { std::string filePath; std::optional<SiriUISize> preferredSize; };
    struct PresentWebViewWithURL { std::string url; std::optional<SiriUISize> preferredSize; };
    struct Error { std::string string; };

    std::variant<PresentWebsite, QuickLook, PreviewString, PreviewImage, PreviewTable, PreviewWidget,
                 PresentWebViewWithHTML, PresentWebViewWithFilePath, PresentWebViewWithURL, Error>
        value;

    // The raw type string of the case ("presentWebsite", …).
    std::string type() const;

    // Throws SiriUISpecificationError.
    nlohmann::json toJSON() const;
    static SiriUISpecification fromJSON(const nlohmann::json& object);
};

}  // namespace velmora::intents

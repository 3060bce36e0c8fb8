#pragma once
// Symbols for drawings of a widget in another process than the script's. There the
// widget is drawn from its data, where every image is only its stored pixels: a symbol
// drawn at 17 points would be enlarged to its place and blur, though the script's process
// drew it sharp. So that process notes the pixels each symbol was drawn at in its picture,
// and the other draws those pixels where the symbol is: the desktop host redrawing a widget
// whose dates keep running, and the intents UI showing a widget a script presented.

#include "VelmoraKit/widgets/WidgetData.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

namespace velmora {

class SharpWidgetImages {
public:
    // `data` with its symbols noting the pixels they are drawn at: draw what
    // `recordingData()` answers, then read `toJSON()`.
    explicit SharpWidgetImages(const WidgetData& data);
    const WidgetData& recordingData() const { return recording_; }

    // [{"index": N, "data": BASE64 PNG}] for the images drawn, N counting the data's
    // images in the order `WidgetData::withImages` visits them.
    nlohmann::json toJSON() const;

    // `data` with the images the list names drawn from the noted pixels wherever they are
    // shown (at those pixels exactly, else scaled from them). An entry that cannot be read
    // is left out: its image shows its stored pixels.
    static WidgetData applied(const WidgetData& data, const nlohmann::json& sharpImages);

private:
    std::shared_ptr<std::map<int, GRef<GdkPixbuf>>> drawn_;
    WidgetData recording_;
};

}  // namespace velmora

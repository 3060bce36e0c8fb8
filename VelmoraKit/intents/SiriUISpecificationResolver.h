#pragma once
// Decides how the intents UI shows a stored Siri UI specification: which view, at what size.

#include "VelmoraKit/intents/SiriUISpecification.h"
#include "VelmoraKit/widgets/ResolvedFont.h"

#include <functional>
#include <string>

namespace velmora::intents {

struct ResolvedSiriUISpecification {
    enum class View { webView, quickLook, string, errorString, image, table, widget };
    View view;
    SiriUISize desiredSize;
};

// How a text shown in an extension is set: the system font of 18 points, inside margins
// of 5 (top), 8 (sides) and 8 (bottom). The window draws it so, and its size is measured so.
struct ExtensionPointStringStyle {
    static constexpr double kTopMargin = 5, kSideMargin = 8, kBottomMargin = 8;
    static ResolvedFont font();
};

class SiriUISpecificationResolver {
public:
    // The height a stored table asks for below a limit. The table computes it itself
    // (UITableBridge::desiredHeight, a layer above this one): the program that shows the
    // table passes that computation in, so the window and the table never disagree.
    using TableHeight = std::function<double(const nlohmann::json& table, double limit)>;
    explicit SiriUISpecificationResolver(TableHeight tableHeight) : tableHeight_(std::move(tableHeight)) {}

    ResolvedSiriUISpecification resolve(const SiriUISpecification& specification, SiriUISize maximumAllowedSize) const;

    // The size of a text shown in an extension, set as ExtensionPointStringStyle says:
    // the width it wraps to within the room, with the side margins; the height (no more
    // than the room inside the margins) with the margins, rounded up.
    static SiriUISize stringDesiredSize(const std::string& text, SiriUISize constrainedTo);

private:
    TableHeight tableHeight_;
};

}  // namespace velmora::intents

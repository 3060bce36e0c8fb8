#pragma once
// What the What's New screen shows of a release-notes document: one section per
// document section (a header only when it has a title), one row per body item with
// its coloured label ("New", "Bug fix"…) before the text, the links found in the text,
// and whether the bar's title view shows (it fades in once the list is scrolled to or
// below its top).

#include "VelmoraKit/releasenotes/WhatsNewText.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct WhatsNewRow {
    // The label and its colour name ("blue", "green", "warning", "destructive"); none
    // for a general item.
    std::optional<std::string> label;
    std::optional<std::string> labelColor;
    std::string text;
    // Pango markup of the whole row: the label in its colour in the light or dark
    // appearance and medium weight, ": ", then the text with its URLs as links.
    std::string markup(bool dark) const;
};

struct WhatsNewSection {
    std::optional<std::string> header;
    std::vector<WhatsNewRow> rows;
};

class WhatsNewViewModel {
public:
    WhatsNewViewModel(WhatsNewText text, bool showsCloseButton);

    const WhatsNewText& text() const { return text_; }
    bool showsCloseButton() const { return showsCloseButton_; }
    const std::vector<WhatsNewSection>& sections() const { return sections_; }

    // Scroll events: the title view shows at offsets of 0 or more and hides above the top.
    void didScroll(double verticalOffset) { titleViewVisible_ = verticalOffset >= 0; }
    bool titleViewVisible() const { return titleViewVisible_; }

    static WhatsNewRow makeRow(const WhatsNewText::BodyItem& item);
    // The colour of a named colour in the light or dark appearance, as "#RRGGBB".
    static std::string colorValue(const std::string& name, bool dark);

private:
    WhatsNewText text_;
    bool showsCloseButton_;
    std::vector<WhatsNewSection> sections_;
    bool titleViewVisible_ = false;
};

// The http(s) URLs in a text, in order, as [begin, end) byte ranges.
std::vector<std::pair<std::size_t, std::size_t>> findLinks(const std::string& text);

}  // namespace velmora

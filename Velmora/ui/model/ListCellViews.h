#pragma once
// Small views that list screens share: the view a list shows while it has no rows, the
// row that lets the user pick a script and the notification editor's schedule row. What
// they decide without GTK: the style of every text and how the empty view stacks its
// texts and add button. The kit's GTK views (and the schedule row) apply these.

#include <string>

namespace velmora {

enum class FontWeight { regular = 400, semibold = 600 };
enum class TextAlignment { left, center, right };
enum class TextColor { label, secondaryLabel };

// How a text is set. Sizes are in the desktop's points (1/96 inch) and follow the
// user's text size.
struct TextStyle {
    FontWeight weight = FontWeight::regular;
    double pointSize = 17;
    int lines = 1;  // 0: as many as the text needs
    TextAlignment alignment = TextAlignment::left;
    TextColor color = TextColor::label;
    double alpha = 1;
    // The text is drawn smaller, down to `minimumShrinkScale`, instead of being cut.
    bool shrinksToFitWidth = false;
    bool operator==(const TextStyle&) const = default;
};

// How much a text that shrinks to fit is drawn smaller: 1 while it fits (or nothing is
// known about it), never below `minimumShrinkScale` (it is cut off beyond that).
inline constexpr double minimumShrinkScale = 0.5;
double shrinkScale(double naturalWidth, double availableWidth);

// The empty list view: a title, a description, an optional elaborate description, and
// an add button, as one group in the middle of the list.
enum class ListEmptyViewText { title, description, elaborateDescription, addButtonTitle };
TextStyle listEmptyViewStyle(ListEmptyViewText text);

struct ListEmptyViewMetrics {
    static constexpr double textSpacing = 7;        // below the title, and below the description
    static constexpr double addButtonSpacing = 30;  // above the add button
    static constexpr double addButtonHeight = 48;
    static constexpr double addButtonCornerRadius = 8;
    static constexpr double addButtonHorizontalInset = 20;
};

// Where the group's parts go, from the heights of its texts.
struct ListEmptyViewArrangement {
    // The elaborate description takes part in the layout (it is shown and has text).
    bool showsElaborateDescription = false;
    // The space between the text the add button hangs from and the button: 30 below
    // the description, or 30 below the elaborate description when it is shown (an
    // empty elaborate description is a line of no height 7 below the description).
    double addButtonSpacing = 0;
    double addButtonTop = 0;
    double height = 0;
};
ListEmptyViewArrangement arrangeListEmptyView(double titleHeight, double descriptionHeight,
                                              double elaborateDescriptionHeight, bool showsElaborateDescription,
                                              bool elaborateDescriptionIsEmpty);

// The row to pick a script with: one title and a disclosure indicator.
enum class PickScriptPurpose { siriShortcut, notification };
inline constexpr const char* pickScriptReuseIdentifier = "PickScript";
TextStyle pickScriptTitleStyle();
std::string pickScriptTitle(PickScriptPurpose purpose);

// The notification editor's schedule row: a title, and two detail lines on the other side.
enum class ScheduleCellText { title, detailTitle, detailSubtitle };
TextStyle scheduleCellStyle(ScheduleCellText text);

}  // namespace velmora

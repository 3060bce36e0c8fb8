#pragma once
// Which lines of a run's log its view holds. A log keeps every line a script wrote, a
// million of them if the script logs that many, but the view lays out and draws only
// enough lines to fill itself: its cost follows what is on screen, not what was logged.
// The view holds a window of consecutive lines at least as tall as itself (every line is
// at least one row of text high), and never fewer than a few hundred, so an ordinary run's
// log is one text to scroll, select and read out whole: either the latest lines, or the
// lines from one the user scrolled to.

#include <cstddef>

namespace velmora {

struct LogWindow {
    std::size_t first = 0;
    std::size_t count = 0;
    // The window is the latest lines, its last line at the bottom edge of the view.
    bool endsAtBottom = true;
    // The whole log fits in the window: the view scrolls it as one text.
    bool holdsEveryLine = true;
    bool operator==(const LogWindow&) const = default;
};

// The fewest lines a window holds.
constexpr std::size_t kFewestWindowLines = 256;

// How many lines a view `viewHeight` px high holds, for text `fontSize` px high: at least
// one more than the rows that fit, so a line cut at either edge still leaves the view
// full, and at least kFewestWindowLines.
std::size_t logWindowCapacity(double viewHeight, double fontSize);

// The window over `lineCount` lines for a view that holds `capacity` of them: the latest
// lines while the view follows the end, else the lines from `firstAskedFor` (moved back
// as far as needed to fill the view).
LogWindow logWindow(std::size_t lineCount, std::size_t capacity, bool followsEnd, std::size_t firstAskedFor);

}  // namespace velmora

#pragma once
// Where a popover goes so that it stays inside its window: above or below its button,
// whichever side has the room (below when both or neither have it), no wider than the
// window less a margin on each side, and slid sideways from its centred place over the
// button as far as the window's edges ask. The desktop would only keep it on the screen,
// and a window smaller than the screen then shows it hanging past its edges.

namespace velmora::ui {

struct PopoverFit {
    bool above = false;
    // The popover's width once fitted, and how far it moves right (negative: left) from
    // being centred on its button.
    double width = 0;
    double shift = 0;

    // The popover's natural `width` and `height`, its button's centre `anchorX` and its
    // `anchorTop` and `anchorBottom` edges, all in the window's coordinates, in a window
    // `windowWidth` by `windowHeight`.
    static PopoverFit fit(double width, double height, double anchorX, double anchorTop, double anchorBottom,
                          double windowWidth, double windowHeight, double margin = 8);
};

}  // namespace velmora::ui

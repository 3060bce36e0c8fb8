#pragma once
// Where the script screen's drawer sits, as arithmetic: along the bottom (where the
// user drags it to its three heights) or in a column on the left or right at full
// height. The user moves it by dragging it sideways and dropping it over a third of
// the screen; a window too narrow for a column shows it at the bottom until it is wide
// enough again, without forgetting the column the user chose. The view asks this
// where the editor, the drawer and the three drop highlights go.

#include "VelmoraKit/settings/EditorFont.h"

#include <optional>

namespace velmora {

struct DrawerRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DrawerRect&) const = default;
};

// A change of the drawer's area, and whether it is the user's choice to remember.
struct DrawerAreaChange {
    DrawerArea area;
    bool shouldPersist;
    bool operator==(const DrawerAreaChange&) const = default;
};

class DrawerPlacement {
public:
    static constexpr double kSpacing = 15;  // to the window's edges, above and below
    static constexpr double kPreferredSmallWidth = 375;
    // Between the editor and a side column.
    static constexpr double kEditorGap = 15;
    // How far a sideways drag stretches the drawer before it lifts and follows the pointer.
    static constexpr double kMoveDeadZone = 60;

    explicit DrawerPlacement(DrawerArea preferred = DrawerArea::bottom) : area_(preferred), preferred_(preferred) {}

    // What shows, and what the user last dropped the drawer in; they differ only while
    // the window is too narrow for a column.
    DrawerArea area() const { return area_; }
    DrawerArea preferredArea() const { return preferred_; }

    // A window at most half the screen's width keeps the drawer at the bottom.
    static bool shouldForceBottomArea(double width, double screenWidth);
    // The area for a window `width` wide on a screen `screenWidth` wide; the change
    // when it differs (never to be remembered: the user chose nothing).
    std::optional<DrawerAreaChange> updateArea(double width, double screenWidth);
    // The user dropped the drawer in `area`: always a change to remember, even the area
    // it was in.
    DrawerAreaChange drop(DrawerArea area);

    // The width of the drawer while it moves and of the side columns.
    static double smallWidth(double viewWidth);
    // The area under a point of the view: the left third, the right third, or anything
    // else (also above or below the view).
    static DrawerArea dropArea(double x, double y, double viewWidth, double viewHeight);
    // The editor's span across a view `viewWidth` wide while `area` decides it: the whole
    // width at the bottom, beside a column with a gap.
    static DrawerRect editorFrame(DrawerArea area, double viewWidth, double viewHeight);
    // A column's frame, and the bottom highlight (as high as the collapsed drawer).
    static DrawerRect areaFrame(DrawerArea area, double viewWidth, double viewHeight, double collapsedHeight);
    // The drawer panel `height` high in `area`; at the bottom it spans the width, or the
    // small width around the middle while the user moves it.
    static DrawerRect drawerFrame(DrawerArea area, double viewWidth, double viewHeight, double height, bool isRepositioning);
    // The offset a drag of (dx, dy) inside the dead zone gives the drawer, resisting
    // more the further it goes, in a drawer `width` × `height`.
    static std::pair<double, double> rubberBand(double dx, double dy, double width, double height);

private:
    DrawerArea area_, preferred_;
};

}  // namespace velmora

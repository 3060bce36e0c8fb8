#pragma once
// The image preview's zoom arithmetic: zooming ranges between the image's own size and
// the scale at which it just fits the view, whichever is smaller being the minimum; a
// smaller image sits centred; a double tap zooms in around the tapped point or back
// out to the minimum; a pinch, Ctrl+scroll and the zoom keys reach every scale between,
// keeping the point under the pointer (or the view's middle) where it is.

namespace velmora {

struct ZoomRange {
    double minimum = 1, maximum = 1;
    bool operator==(const ZoomRange&) const = default;
};
struct ZoomInset {
    double top = 0, left = 0;
    bool operator==(const ZoomInset&) const = default;
};
struct ZoomRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ZoomRect&) const = default;
};

// The range for an image in a view; an image without area has the range 1 to 1.
ZoomRange imageZoomRange(double imageWidth, double imageHeight, double viewWidth, double viewHeight);
// What centres content smaller than the view (0 on an axis where it is not smaller).
ZoomInset centringInset(double boundsWidth, double boundsHeight, double contentWidth, double contentHeight);
// The scale a double tap goes to: the minimum when zoomed in beyond it, else the maximum.
double doubleTapScale(double currentScale, const ZoomRange& range);
// The unzoomed content rectangle that shows `scale` (clamped to the range) centred on a
// point of the visible area, given the current content offset and scale.
ZoomRect zoomRectAround(double pointX, double pointY, double scale, const ZoomRange& range, double offsetX, double offsetY,
                        double currentScale, double frameWidth, double frameHeight);

// One step of the zoom keys and of Ctrl+scroll.
inline constexpr double kZoomStepFactor = 1.25;
// `scale` within the range.
double clampedZoomScale(double scale, const ZoomRange& range);
// The scale `steps` steps (positive in, negative out) from `currentScale`, within the range.
double steppedZoomScale(double currentScale, const ZoomRange& range, double steps);
// The content offset, on one axis, that keeps the image's spot under `point` of the
// visible area there when the scale goes from `currentScale` to `targetScale`.
double offsetKeepingPoint(double point, double offset, double currentScale, double targetScale);

}  // namespace velmora

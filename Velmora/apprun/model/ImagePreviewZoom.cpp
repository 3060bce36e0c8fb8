/*
 * Pure arithmetic on sizes, scales and offsets that keeps no state: the range from imageZoomRange
 * bounds the scales the other functions produce, and offsets are measured in zoomed content, so
 * dividing by the scale gives image coordinates.
 */
#include "Velmora/apprun/model/ImagePreviewZoom.h"

#include <algorithm>
#include <cmath>

namespace velmora {

ZoomRange imageZoomRange(double imageWidth, double imageHeight, double viewWidth, double viewHeight) {
    // The negated tests also turn away NaN, which `<= 0` would let through.
    if (!(imageWidth > 0) || !(imageHeight > 0) || !(viewWidth > 0) || !(viewHeight > 0)) return {};
    const double fit = std::min(viewWidth / imageWidth, viewHeight / imageHeight);
    // A 400x200 image in a 200x200 view fits at 0.5, giving 0.5 to 1; a 100x100 image in a 300x200
    // view gives 1 to 2.
    if (fit < 1) return {fit, 1};
    return {1, fit};
}

ZoomInset centringInset(double boundsWidth, double boundsHeight, double contentWidth, double contentHeight) {
    return {std::max(0.0, (boundsHeight - contentHeight) * 0.5), std::max(0.0, (boundsWidth - contentWidth) * 0.5)};
}

double doubleTapScale(double currentScale, const ZoomRange& range) {
    return currentScale > range.minimum ? range.minimum : range.maximum;
}

ZoomRect zoomRectAround(double pointX, double pointY, double scale, const ZoomRange& range, double offsetX, double offsetY,
                        double currentScale, double frameWidth, double frameHeight) {
    const double clamped = std::min(std::max(scale, range.minimum), range.maximum);
    const double current = currentScale > 0 ? currentScale : 1;
    const double x = (pointX + offsetX) / current, y = (pointY + offsetY) / current;
    const double width = frameWidth / clamped, height = frameHeight / clamped;
    return {x - width * 0.5, y - height * 0.5, width, height};
}

double clampedZoomScale(double scale, const ZoomRange& range) {
    // NaN would pass through min and max unchanged.
    if (!std::isfinite(scale)) return range.minimum;
    return std::min(std::max(scale, range.minimum), range.maximum);
}

double steppedZoomScale(double currentScale, const ZoomRange& range, double steps) {
    return clampedZoomScale(currentScale * std::pow(kZoomStepFactor, steps), range);
}

double offsetKeepingPoint(double point, double offset, double currentScale, double targetScale) {
    const double current = currentScale > 0 ? currentScale : 1;
    // Point 100 at offset 50, going from scale 1 to 2: 150 * 2 - 100 = 200. The result is not
    // limited to the content and can be negative.
    return (point + offset) / current * targetScale - point;
}

}  // namespace velmora

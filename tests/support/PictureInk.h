#pragma once
// Pictures compared by their ink: how dark each pixel is. Tests of drawing compare what
// was drawn with a reference drawn directly, wherever the layout put it.

#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

namespace velmora::test {

// How dark each pixel is, 0 (none) to 255 (black).
struct Ink {
    int width = 0, height = 0;
    std::vector<int> value;
    int at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : value[std::size_t(y) * width + x];
    }
    // The corner of the box around every pixel at least half dark.
    std::pair<int, int> inkCorner() const {
        int left = width, top = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) >= 128) left = std::min(left, x), top = std::min(top, y);
        return {left, top};
    }
};

// The alpha of a symbol image (a black template): its ink. A picture without alpha is
// all ink.
inline Ink alphaOf(GdkPixbuf* p) {
    Ink ink{gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p), {}};
    const int n = gdk_pixbuf_get_n_channels(p);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            ink.value.push_back(n == 4 ? gdk_pixbuf_read_pixels(p)[y * gdk_pixbuf_get_rowstride(p) + x * n + 3] : 255);
    return ink;
}

// A picture of black on white (or on nothing) as ink.
inline Ink inkOf(GdkPixbuf* p) {
    Ink ink{gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p), {}};
    const int n = gdk_pixbuf_get_n_channels(p);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const guchar* px = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * n;
            const int alpha = n == 4 ? px[3] : 255;
            ink.value.push_back(alpha * (255 - px[0]) / 255);
        }
    return ink;
}

// The mean difference, out of 255, between `reference` and the part of `drawn` where it
// fits best. The symbol's place in `drawn` is found from its ink, give or take two pixels
// either way, so only the drawing itself counts, not where the layout put it.
inline double mismatch(const Ink& drawn, const Ink& reference) {
    const auto [drawnLeft, drawnTop] = drawn.inkCorner();
    const auto [referenceLeft, referenceTop] = reference.inkCorner();
    double best = std::numeric_limits<double>::max();
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int ox = drawnLeft - referenceLeft + dx, oy = drawnTop - referenceTop + dy;
            long total = 0;
            for (int y = 0; y < reference.height; ++y)
                for (int x = 0; x < reference.width; ++x) total += std::abs(drawn.at(x + ox, y + oy) - reference.at(x, y));
            best = std::min(best, double(total) / (reference.width * reference.height));
        }
    return best;
}

// Where the pictures go: the folder VELMORA_TEST_PNG_DIR names, as for screen tests,
// else a temporary one.
inline std::filesystem::path pictureFolder() {
    static const std::filesystem::path folder = [] {
        const char* named = std::getenv("VELMORA_TEST_PNG_DIR");
        if (!named || !*named) return test::makeTempDir("pictures");
        std::filesystem::create_directories(named);
        return std::filesystem::path(named);
    }();
    return folder;
}

}  // namespace velmora::test

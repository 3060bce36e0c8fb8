#pragma once
// How well one colour reads on another: the contrast ratio of their relative luminances,
// 1 (the same) to 21 (black on white); text needs 4.5 to be read with ease.

#include <gdkmm/rgba.h>

#include <algorithm>
#include <cmath>

namespace velmora::test {

inline double relativeLuminance(const Gdk::RGBA& colour) {
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.get_red()) + 0.7152 * linear(colour.get_green()) + 0.0722 * linear(colour.get_blue());
}

inline double contrastRatio(const Gdk::RGBA& a, const Gdk::RGBA& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `colour` laid over `background` as its alpha says.
inline Gdk::RGBA over(const Gdk::RGBA& colour, const Gdk::RGBA& background) {
    const double a = colour.get_alpha();
    Gdk::RGBA result;
    result.set_rgba(colour.get_red() * a + background.get_red() * (1 - a), colour.get_green() * a + background.get_green() * (1 - a),
                    colour.get_blue() * a + background.get_blue() * (1 - a));
    return result;
}

}  // namespace velmora::test

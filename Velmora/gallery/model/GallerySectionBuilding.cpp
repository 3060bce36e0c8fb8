/*
 * Works out, from section heights alone, which sections to make next and where sideways rows come
 * to rest. Measured heights, with estimates in the gaps, become running start positions; both
 * searches compare those with the view and skip sections already marked built. Neither search
 * marks anything, so the caller must call markBuilt or the same section comes back.
 */
#include "Velmora/gallery/model/GallerySectionBuilding.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// built_ takes its size from the sections_ member, the parameter being moved from by then, so
// sections_ must stay declared first.
GallerySectionBuilding::GallerySectionBuilding(std::vector<Section> sections)
    : sections_(std::move(sections)), built_(sections_.size(), false) {}

double galleryPageWidth(double tabWidth) { return std::max(1.0, tabWidth - GallerySectionBuilding::leadingInset); }

bool galleryIsCompact(double tabWidth) { return tabWidth < GallerySectionBuilding::compactBelow; }

double GallerySectionBuilding::estimatedHeight(std::size_t section) const {
    const auto& shown = sections_.at(section);
    if (shown.kind.kind == GallerySectionLayoutKind::Kind::links) return 50.0 * shown.items;
    const double title = shown.showsTitle ? 45 : 0;
    return title + gallerySectionLayout(shown.kind, 800, false, false).groupHeight + 20;
}

std::size_t GallerySectionBuilding::cellsOf(std::size_t section) const {
    return std::min(sections_.at(section).items, cellsPerSectionCap);
}

std::vector<double> GallerySectionBuilding::starts(const std::vector<double>& measured) const {
    // One entry more than there are sections: entry s + 1 is where section s ends. Heights of 100
    // and 250 give 0, 100, 350.
    std::vector<double> starts(sections_.size() + 1, 0);
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const double height = s < measured.size() && measured[s] > 0 ? measured[s] : estimatedHeight(s);
        starts[s + 1] = starts[s] + height;
    }
    return starts;
}

std::vector<std::size_t> GallerySectionBuilding::sectionsNearView(const std::vector<double>& measured, View view,
                                                                  double fallbackPage) const {
    const double page = view.height > 0 ? view.height : fallbackPage;
    // Counted from the view's top: a view at 1000 that is 500 high covers 500 to 2000.
    const double top = view.top - page, bottom = view.top + 2 * page;
    const auto at = starts(measured);
    std::vector<std::size_t> near;
    for (std::size_t s = 0; s < sections_.size() && at[s] <= bottom; ++s)
        if (!built_[s] && at[s + 1] >= top) near.push_back(s);
    return near;
}

std::optional<std::size_t> GallerySectionBuilding::nextSectionAhead(const std::vector<double>& measured, View view) const {
    const double top = view.top, bottom = top + view.height;
    const auto at = starts(measured);
    std::size_t below = 0;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (at[s] < bottom) continue;
        // Tested before the section's own cells are counted: with 399 made cells passed, a section
        // of 600 is still returned.
        if (below >= cellsAheadBudget) break;
        if (!built_[s]) return s;
        below += cellsOf(s);
    }
    std::size_t above = 0;
    for (std::size_t s = sections_.size(); s-- > 0;) {
        if (at[s + 1] > top) continue;
        if (above >= cellsAheadBudget) break;
        if (!built_[s]) return s;
        above += cellsOf(s);
    }
    return std::nullopt;
}

GallerySectionLayout GallerySectionBuilding::sideLayout(std::size_t section, double tabWidth) const {
    const auto& shown = sections_.at(section);
    return gallerySectionLayout(shown.kind, galleryPageWidth(tabWidth), galleryIsCompact(tabWidth), shown.showsTitle);
}

std::size_t galleryGroupNearest(double offset, double stride) {
    // Written as negations so that NaN lands here too, besides zero and negative values.
    if (!(stride > 0) || !(offset > 0)) return 0;
    return static_cast<std::size_t>(std::lround(offset / stride));
}

double galleryGroupOffset(std::size_t group, double stride, double last) {
    if (!(stride > 0)) return 0;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // Group 3 at stride 100 with last 250 gives 250.
    return std::clamp(static_cast<double>(group) * stride, 0.0, std::max(0.0, last));
}

}  // namespace velmora

#pragma once
// What the gallery tab decides about making its sections, without widgets. A long index
// costs the sections looked at: each section has a place at once, sized at an estimate,
// and its widgets are made as the view comes near it, or ahead of the view while the tab
// rests, up to a budget of cells. Sideways rows turn a group at a time, and a new width
// keeps each row at the group it showed.
//
//   page              the tab's width less the leading inset of 12; compact below 600
//   estimated height  links: 50 a row; others: 45 for a title, the group's height, 20
//   cells of a section its items, at most 600 (a list keeps up to 200 groups of at most
//                     three cells around what it shows, whatever its length)
//   near the view     from a page above it to two below it
//   ahead             the nearest unmade section below the view, then above it, while
//                     the cells made beyond the view on that side stay under 400

#include "Velmora/gallery/model/GalleryLayout.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace velmora {

class GallerySectionBuilding {
public:
    static constexpr double leadingInset = 12;
    static constexpr double compactBelow = 600;
    static constexpr std::size_t cellsPerSectionCap = 600;
    static constexpr std::size_t cellsAheadBudget = 400;

    struct Section {
        GallerySectionLayoutKind kind;
        std::size_t items = 0;
        bool showsTitle = false;
    };
    // The part of the column shown: its top and its height (0 before the first layout).
    struct View {
        double top = 0;
        double height = 0;
    };

    GallerySectionBuilding() = default;
    explicit GallerySectionBuilding(std::vector<Section> sections);

    std::size_t count() const { return sections_.size(); }
    bool isBuilt(std::size_t section) const { return built_.at(section); }
    void markBuilt(std::size_t section) { built_.at(section) = true; }

    double estimatedHeight(std::size_t section) const;
    std::size_t cellsOf(std::size_t section) const;

    // `measured` holds each section's height as laid out, 0 where not yet known (the
    // estimate stands in). Sections not made whose place lies near the view, in order;
    // a view without a height counts as `fallbackPage` high.
    std::vector<std::size_t> sectionsNearView(const std::vector<double>& measured, View view, double fallbackPage) const;
    // The next section to make ahead of the view, or none once the budget is spent on
    // both sides (or everything is made).
    std::optional<std::size_t> nextSectionAhead(const std::vector<double>& measured, View view) const;

    // The layout of a sideways section at the tab's width.
    GallerySectionLayout sideLayout(std::size_t section, double tabWidth) const;

private:
    std::vector<double> starts(const std::vector<double>& measured) const;
    std::vector<Section> sections_;
    std::vector<bool> built_;
};

// The width a page of groups takes: the tab's less the leading inset.
double galleryPageWidth(double tabWidth);
bool galleryIsCompact(double tabWidth);

// Paging of a sideways row whose groups start every `stride` pixels, `last` being the
// furthest it can scroll: the group an offset rests nearest to, and where a group starts
// (never past the end).
std::size_t galleryGroupNearest(double offset, double stride);
double galleryGroupOffset(std::size_t group, double stride, double last);

}  // namespace velmora

#pragma once
// What the JSON previewer shows of a JSONPreviewEntity: the text of a leaf, the compact
// JSON text it shares, and one row per element or entry of a list.

#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The shortest text that reads back as the same double, keeping a point for whole
// values (2.0, -3.0), exponents of at least two digits (1e+16, 5e-05), nan, inf, -inf.
std::string doubleDisplayText(double value);

// The text of a leaf; none for arrays and dictionaries.
std::optional<std::string> displayText(const JSONPreviewEntity& entity);
// Compact JSON; none when the tree holds a number JSON cannot write (nan, inf).
std::optional<std::string> jsonText(const JSONPreviewEntity& entity);

struct JSONPreviewEntityDisplayRowItem {
    std::string title;     // the key, or "Index " and the position
    std::string subtitle;  // the localized name of the child's kind
    std::optional<std::string> detail;
    bool operator==(const JSONPreviewEntityDisplayRowItem&) const = default;
};

bool isJSONList(const JSONPreviewEntity& entity);
// One row per element or entry, in order; none for a leaf.
std::vector<JSONPreviewEntityDisplayRowItem> jsonRowItems(const JSONPreviewEntity& entity);
// The rows of a list, each made when it is asked for, so a list of a hundred thousand
// elements is not turned into as many row texts before it shows. Reads `entity`, which
// must outlive it.
class JSONPreviewRows {
public:
    explicit JSONPreviewRows(const JSONPreviewEntity& entity);
    size_t size() const { return array_ ? array_->size() : entries_.size(); }
    // The row at `index`, as jsonRowItems has it; `index` is below size().
    JSONPreviewEntityDisplayRowItem item(size_t index) const;
    // The child the row at `index` shows, or null outside the rows.
    const JSONPreviewEntity* child(size_t index) const;

private:
    const JSONPreviewEntity::Array* array_ = nullptr;
    // A dictionary's entries in order, for reaching any of them at once.
    std::vector<const JSONPreviewEntity::Dictionary::value_type*> entries_;
};

// The child the row at `index` shows, or null outside the rows.
const JSONPreviewEntity* jsonChild(const JSONPreviewEntity& entity, size_t index);
// What the shared text is: the JSON text of a list, the display text of a leaf.
std::optional<std::string> jsonShareText(const JSONPreviewEntity& entity);

}  // namespace velmora

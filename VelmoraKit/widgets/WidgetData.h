#pragma once
// The serialized widget a script built: a value snapshot taken when the script hands
// the widget over or previews it. Only list widgets exist; `unknown` stands for data of
// a kind this build cannot read.

#include "VelmoraKit/widgets/WidgetElements.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The kind under which the widget host registers the one script widget.
namespace WidgetKind {
inline constexpr const char* runScript = "RunScriptWidget";
}

struct ListWidgetData {
    nlohmann::json toJSON() const;  // the list keys only, without "type"
    static ListWidgetData fromJSON(const WidgetJSONReader& reader);

    std::optional<Color> backgroundColor;
    std::optional<LinearGradient> backgroundGradient;
    CodableImagePtr backgroundImage;
    std::optional<EdgeInsets> padding;  // none: the renderer's default padding
    double spacing = 0;
    std::optional<std::string> openURL;  // as the script gave it; wrapped when drawn
    std::optional<WidgetInstant> refreshAfterDate;
    std::vector<ListWidgetElement> elements;
};

class WidgetData {
public:
    static WidgetData unknown() { return WidgetData(); }
    explicit WidgetData(ListWidgetData list) : list_(std::move(list)) {}

    bool isList() const { return list_.has_value(); }
    // The list content, or null for unknown data.
    const ListWidgetData* list() const { return list_ ? &*list_ : nullptr; }

    std::optional<WidgetInstant> refreshAfterDate() const {
        return list_ ? list_->refreshAfterDate : std::nullopt;
    }

    // The same widget with each of its images — in elements, stacks' and the list's
    // backgrounds, absent ones included — replaced by what `replace` makes of it, visited
    // in the same order for equal data: the list's background, then each element in order,
    // a stack's background before its elements.
    WidgetData withImages(const std::function<CodableImagePtr(const CodableImagePtr&)>& replace) const;

    nlohmann::json toJSON() const;
    std::string toJSONText() const;
    // A missing or unreadable "type" gives unknown data; a list whose keys fail fails
    // the whole decoding with WidgetDataError.
    static WidgetData fromJSON(const nlohmann::json& value);
    // Decodes outside input; never crashes on malformed, huge or deeply nested text.
    static WidgetData fromJSONText(std::string_view text);

private:
    WidgetData() = default;
    std::optional<ListWidgetData> list_;
};

}  // namespace velmora

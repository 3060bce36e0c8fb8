/*
 * Converts points, sizes and insets to and from plain JSON number arrays, where position alone
 * gives a number its meaning; the reading side shares one length-checked helper.
 */
#include "VelmoraKit/core/WidgetGeometry.h"

#include "VelmoraKit/core/WidgetCoding.h"

#include <array>

namespace velmora {

namespace {
// Demands exactly N entries, so a longer array is refused rather than cut. A bad entry is reported
// with its index: the second number under "offset" fails as "offset[1]".
template <size_t N>
std::array<double, N> numbers(const nlohmann::json& value, const std::string& path) {
    const auto& array = WidgetJSONReader::asArray(value, path);
    if (array.size() != N)
        WidgetJSONReader::fail(WidgetDataError::Kind::dataCorrupted,
                               "Expected an array of exactly " + std::to_string(N) + " numbers.", path);
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = WidgetJSONReader::asNumber(array[i], path + "[" + std::to_string(i) + "]");
    return out;
}
}  // namespace

nlohmann::json toJSON(const WidgetPoint& p) { return nlohmann::json::array({p.x, p.y}); }
nlohmann::json toJSON(const WidgetSize& s) { return nlohmann::json::array({s.width, s.height}); }
// The order top, leading, bottom, trailing must match insetsFromJSON, or stored insets would
// change sides when read back.
nlohmann::json toJSON(const EdgeInsets& i) {
    return nlohmann::json::array({i.top, i.leading, i.bottom, i.trailing});
}

WidgetPoint pointFromJSON(const nlohmann::json& value, const std::string& path) {
    auto n = numbers<2>(value, path);
    return {n[0], n[1]};
}

WidgetSize sizeFromJSON(const nlohmann::json& value, const std::string& path) {
    auto n = numbers<2>(value, path);
    return {n[0], n[1]};
}

EdgeInsets insetsFromJSON(const nlohmann::json& value, const std::string& path) {
    auto n = numbers<4>(value, path);
    return {n[0], n[1], n[2], n[3]};
}

}  // namespace velmora

#pragma once
// Small builders the widget tests share.

#include "VelmoraKit/widgets/WidgetData.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// A solid image of the given size and RGBA colour.
CodableImagePtr solidImage(int width, int height, uint32_t rgba);

// The JSON of a valid default styling, text element, stack…, to patch in tables.
nlohmann::json stylingJSON();
nlohmann::json textElementJSON(const std::string& identifier = "T1");
nlohmann::json stackElementJSON(const std::string& identifier = "S1");
nlohmann::json listWidgetJSON(nlohmann::json elements = nlohmann::json::array());

// A PNG file whose header claims the given size but carries almost no pixel data.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height);

}  // namespace velmora::test

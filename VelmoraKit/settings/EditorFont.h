/*
 * Defines two settings enumerations, each with a compile-time table that pairs its cases with the
 * strings stored for them. rawValue() turns a case into its string for writing. Reading goes
 * through the table's fromRawValue(), which gives nothing for an unknown string, so the reader has
 * to bring a fallback.
 */
#pragma once
// The editor font choices, as the settings store persists them.

#include "VelmoraKit/settings/RawValueEnum.h"

namespace velmora {

// Only the strings in the table below are stored, so cases may be reordered, but changing a string
// makes choices saved under the old one unreadable.
enum class EditorFont {
    systemRegular,
    systemMedium,
    systemSemibold,
    systemBold,
    menloRegular,
    menloBold,
    ankaCoderRegular,
    ankaCoderBold,
    firaCodeRetina,
    firaCodeLight,
    firaCodeRegular,
    firaCodeMedium,
    firaCodeBold,
    jetBrainsMonoRegular,
    jetBrainsMonoMedium,
    jetBrainsMonoBold,
    jetBrainsMonoExtraBold,
};

// A new case needs its row here and a larger count. Too many rows do not compile, but a forgotten
// row does, and rawValue() then answers an empty string for that case.
inline constexpr RawValueTable<EditorFont, 17> kEditorFontRawValues{{{
    {EditorFont::systemRegular, "systemRegular"},
    {EditorFont::systemMedium, "systemMedium"},
    {EditorFont::systemSemibold, "systemSemibold"},
    {EditorFont::systemBold, "systemBold"},
    {EditorFont::menloRegular, "menloRegular"},
    {EditorFont::menloBold, "menloBold"},
    {EditorFont::ankaCoderRegular, "ankaCoderRegular"},
    {EditorFont::ankaCoderBold, "ankaCoderBold"},
    {EditorFont::firaCodeRetina, "firaCodeRetina"},
    {EditorFont::firaCodeLight, "firaCodeLight"},
    {EditorFont::firaCodeRegular, "firaCodeRegular"},
    {EditorFont::firaCodeMedium, "firaCodeMedium"},
    {EditorFont::firaCodeBold, "firaCodeBold"},
    {EditorFont::jetBrainsMonoRegular, "jetBrainsMonoRegular"},
    {EditorFont::jetBrainsMonoMedium, "jetBrainsMonoMedium"},
    {EditorFont::jetBrainsMonoBold, "jetBrainsMonoBold"},
    {EditorFont::jetBrainsMonoExtraBold, "jetBrainsMonoExtraBold"},
}}};

constexpr std::string_view rawValue(EditorFont font) {
    return kEditorFontRawValues.rawValue(font);
}

// Where the run screen's drawer sits.
enum class DrawerArea { left, right, bottom };

inline constexpr RawValueTable<DrawerArea, 3> kDrawerAreaRawValues{{{
    {DrawerArea::left, "left"},
    {DrawerArea::right, "right"},
    {DrawerArea::bottom, "bottom"},
}}};

constexpr std::string_view rawValue(DrawerArea area) {
    return kDrawerAreaRawValues.rawValue(area);
}

}  // namespace velmora

/*
 * Holds the fixed table of font families and turns one family into picker rows, comparing each
 * face with the stored font to place the checkmark.
 */
#include "Velmora/settings/model/EditorFontCatalog.h"

#include "Velmora/editor/model/EditorAppearance.h"

namespace velmora {

const std::vector<EditorFontGroup>& editorFontGroups() {
    // Built on the first call and kept until the program ends, so references to a group stay
    // valid. Each entry gives the name, the faces in picker order and the regular face, which need
    // not come first: Fira Code lists Retina and Light before it.
    static const std::vector<EditorFontGroup> groups{
        {"System",
         {EditorFont::systemRegular, EditorFont::systemMedium, EditorFont::systemSemibold, EditorFont::systemBold},
         EditorFont::systemRegular},
        {"Menlo", {EditorFont::menloRegular, EditorFont::menloBold}, EditorFont::menloRegular},
        {"Anka/Coder", {EditorFont::ankaCoderRegular, EditorFont::ankaCoderBold}, EditorFont::ankaCoderRegular},
        {"Fira Code",
         {EditorFont::firaCodeRetina, EditorFont::firaCodeLight, EditorFont::firaCodeRegular, EditorFont::firaCodeMedium,
          EditorFont::firaCodeBold},
         EditorFont::firaCodeRegular},
        {"JetBrains Mono",
         {EditorFont::jetBrainsMonoRegular, EditorFont::jetBrainsMonoMedium, EditorFont::jetBrainsMonoBold,
          EditorFont::jetBrainsMonoExtraBold},
         EditorFont::jetBrainsMonoRegular},
    };
    return groups;
}

std::vector<EditorFontRow> editorFontRows(const EditorFontGroup& group, EditorFont stored) {
    std::vector<EditorFontRow> rows;
    for (EditorFont font : group.fonts)
        rows.push_back({font, std::string(editorFontDisplayName(font)), font == stored});
    return rows;
}

}  // namespace velmora

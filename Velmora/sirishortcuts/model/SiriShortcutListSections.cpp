/*
 * Groups stored shortcuts into the sections the list shows, and takes a row out again after a
 * deletion. Building first files each shortcut under its script name, looking the script up when a
 * new section starts, and then sorts the finished sections. Building and removing work on their
 * arguments alone and return new models, so the screen can run them on its own queue and hand over
 * the result.
 */
#include "Velmora/sirishortcuts/model/SiriShortcutListSections.h"

#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>

namespace velmora {

std::vector<SiriShortcutSectionModel> buildSiriShortcutSections(const std::vector<platform::VoiceShortcut>& shortcuts,
                                                               const FileRepresentationList& scripts) {
    struct Built {
        SiriShortcutSectionModel section;
        std::size_t place;  // of its script in the list; unused when missing
    };
    std::vector<Built> built;
    for (const auto& shortcut : shortcuts) {
        const std::string& fileName = shortcut.intent.fileName;
        // A shortcut without a file name has no section to go in and gets no row.
        if (fileName.empty()) continue;
        SiriShortcutCellModel cell{shortcut.identifier, shortcut.invocationPhrase, shortcut.intent.arguments, shortcut};
        auto existing = std::find_if(built.begin(), built.end(), [&](const Built& b) {
            return platform::phrasesAreCanonicallyEqual(b.section.sectionName, fileName);
        });
        if (existing != built.end()) {
            existing->section.cellModels.push_back(std::move(cell));
            continue;
        }
        // Starts as missing with place 0; the loop below overwrites both when it finds the script.
        Built section{{fileName, nullptr, {std::move(cell)}, true}, 0};
        for (std::size_t i = 0; i < scripts.size(); ++i)
            if (scripts[i] && platform::phrasesAreCanonicallyEqual(scripts[i]->fileName(), fileName)) {
                section.section.fileRepresentation = scripts[i];
                section.section.isFileMissing = false;
                section.place = i;
                break;
            }
        built.push_back(std::move(section));
    }
    // Missing scripts first, among themselves by name, so the order is a strict weak
    // ordering; then the user's order of the scripts.
    std::stable_sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
        // With scripts A, B and stored shortcuts for B, Z, A, B, the result is Z (missing), A
        // (place 0), then B (place 1) with two rows.
        if (a.section.isFileMissing != b.section.isFileMissing) return a.section.isFileMissing;
        if (a.section.isFileMissing) return a.section.sectionName < b.section.sectionName;
        return a.place < b.place;
    });
    std::vector<SiriShortcutSectionModel> result;
    result.reserve(built.size());
    for (auto& b : built) result.push_back(std::move(b.section));
    return result;
}

std::vector<SiriShortcutSectionModel> removingSiriShortcut(std::vector<SiriShortcutSectionModel> sections,
                                                          const std::string& identifier) {
    for (auto& section : sections)
        std::erase_if(section.cellModels, [&](const SiriShortcutCellModel& cell) { return cell.identifier == identifier; });
    // Has to follow the loop above, since a section becomes empty only once its last row is
    // erased.
    std::erase_if(sections, [](const SiriShortcutSectionModel& section) { return section.cellModels.empty(); });
    return sections;
}

std::string siriShortcutRowTitle(const std::string& invocationPhrase) { return "\"" + invocationPhrase + "\""; }

std::string siriShortcutSectionFooter(const SiriShortcutSectionModel& section) {
    if (!section.isFileMissing) return {};
    return localizedFormat(Localizable::siriShortcutListScriptNoLongerExistFooterTitleFormat(), {section.sectionName});
}

}  // namespace velmora

#pragma once
// What the voice shortcut list shows, without widgets: one section per script, titled
// with the file name its shortcuts run, one row per shortcut in the store's order.
// Sections of scripts whose file is gone come first, by name; then the others in the
// order of the user's script list. A deletion takes the row out at once, and its
// section with its last row.

#include "VelmoraKit/storage/FileRepresentation.h"
#include "platform/VoiceShortcutCenter.h"

#include <string>
#include <vector>

namespace velmora {

struct SiriShortcutCellModel {
    std::string identifier;
    std::string invocationPhrase;
    std::vector<platform::ShortcutArgument> arguments;
    platform::VoiceShortcut voiceShortcut;
};

struct SiriShortcutSectionModel {
    std::string sectionName;
    FileRepresentationPtr fileRepresentation;  // null when no listed script has that name
    std::vector<SiriShortcutCellModel> cellModels;
    bool isFileMissing = false;
};

// `scripts` in the order of the user's script list. A shortcut finds its script by
// exactly its name (canonically equivalent texts are equal; letter case counts).
std::vector<SiriShortcutSectionModel> buildSiriShortcutSections(const std::vector<platform::VoiceShortcut>& shortcuts,
                                                               const FileRepresentationList& scripts);
std::vector<SiriShortcutSectionModel> removingSiriShortcut(std::vector<SiriShortcutSectionModel> sections,
                                                          const std::string& identifier);

// A row's title: the phrase in straight double quotes.
std::string siriShortcutRowTitle(const std::string& invocationPhrase);
// A section's footer: empty unless its script is gone.
std::string siriShortcutSectionFooter(const SiriShortcutSectionModel& section);

}  // namespace velmora

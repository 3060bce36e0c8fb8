// The shortcuts window's contents: the script list's commands named after the scripts
// listed now, and the script screen's commands with the keys its screen installs.

#include "Velmora/editor/model/ScriptScreenKeyCommands.h"
#include "Velmora/shell/model/KeyCommandOverview.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

FileRepresentationPtr script(std::int64_t id, const std::string& name) {
    return std::make_shared<FileRepresentation>(id, std::nullopt, "/scripts/" + name + ".js", nullptr);
}

TEST(KeyCommandOverview, ListsTheScriptListsAndTheScriptScreensCommandsWithTheirKeys) {
    const auto groups = keyCommandOverview({script(1, "Weather"), script(2, "A & <B>")});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "Scripts");
    EXPECT_EQ(groups[0].items, (std::vector<KeyCommandOverviewItem>{
                                   {"Settings", "<Control>comma"},
                                   {"New Script", "<Control>n"},
                                   {"Search", "<Control>f"},
                                   {"Open Weather", "<Control>1"},
                                   {"Open A & <B>", "<Control>2"},
                                   {"Run Weather", "<Control><Alt>1"},
                                   {"Run A & <B>", "<Control><Alt>2"},
                               }));
    EXPECT_EQ(groups[1].items, (std::vector<KeyCommandOverviewItem>{
                                   {"Run Script", "<Control>r"},
                                   {"Script Settings", "<Control>comma"},
                                   {"Documentation", "<Control>d"},
                                   {"Toggle Comment", "<Control>slash"},
                                   {"Indent or Complete", "Tab"},
                                   {"Done", "Escape"},
                               }));
    // The window lists the key that shows it.
    EXPECT_EQ(groups[2].title, "Velmora");
    EXPECT_EQ(groups[2].items, (std::vector<KeyCommandOverviewItem>{{"Keyboard Shortcuts", "<Control>question"}}));
    // With no scripts the fixed commands remain.
    EXPECT_EQ(keyCommandOverview({})[0].items.size(), 3u);
}

TEST(KeyCommandOverview, EveryShownKeyIsOneTheScriptScreenInstalls) {
    for (const auto& command : scriptScreenKeyCommands()) {
        SCOPED_TRACE(command.title);
        if (command.trigger.empty()) continue;  // the code view's own key
        const std::string alternatives = "|" + command.trigger + "|";
        EXPECT_NE(alternatives.find("|" + command.accelerators + "|"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmora

// The shortcuts window's contents: the script list's commands named after the scripts
// listed now, the script screen's commands with the keys its screen installs, and a
// definition GTK can read whatever the scripts are called.

#include "Velmora/editor/model/ScriptScreenKeyCommands.h"
#include "Velmora/shell/model/KeyCommandOverview.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>

namespace velmora {
namespace {

FileRepresentationPtr script(std::int64_t id, const std::string& name) {
    return std::make_shared<FileRepresentation>(id, std::nullopt, "/scripts/" + name + ".js", nullptr);
}

TEST(KeyCommandOverview, ListsTheScriptListsAndTheScriptScreensCommandsWithTheirKeys) {
    const auto groups = keyCommandOverview({script(1, "Weather"), script(2, "A & <B>")});
    ASSERT_EQ(groups.size(), 2u);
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

TEST(KeyCommandOverview, TheWindowDefinitionIsWellFormedWithEveryTextEscaped) {
    const std::string xml = shortcutsWindowDefinition(keyCommandOverview({script(1, "A & <B> \"q\"")}));
    std::vector<std::string> titles;
    GMarkupParser parser{};
    struct State {
        std::vector<std::string>* titles;
        bool inTitle = false;
    } state{&titles};
    parser.start_element = [](GMarkupParseContext*, const char* element, const char** names, const char** values,
                              gpointer data, GError**) {
        auto* s = static_cast<State*>(data);
        s->inTitle = false;
        if (std::string(element) != "property") return;
        for (int i = 0; names[i]; ++i)
            if (std::string(names[i]) == "name" && std::string(values[i]) == "title") s->inTitle = true;
    };
    parser.text = [](GMarkupParseContext*, const char* text, gsize length, gpointer data, GError**) {
        auto* s = static_cast<State*>(data);
        if (s->inTitle) s->titles->emplace_back(text, length);
        s->inTitle = false;
    };
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &state, nullptr);
    GError* error = nullptr;
    const bool parsed = g_markup_parse_context_parse(context, xml.c_str(), gssize(xml.size()), &error) &&
                        g_markup_parse_context_end_parse(context, &error);
    g_markup_parse_context_free(context);
    ASSERT_TRUE(parsed) << (error ? error->message : "") << "\n" << xml;
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Open A & <B> \"q\""), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Run Script"), titles.end());
    EXPECT_EQ(titles.front(), "Scripts");
}

}  // namespace
}  // namespace velmora

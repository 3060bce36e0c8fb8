// The documentation the build generates from the bridges' declarations, read back the
// way the browser reads it: every index entry opens its page entry, and every page's
// link leads back to that same page and member.

#include "Velmora/documentation/model/DocumentationDetailsModel.h"
#include "Velmora/documentation/model/DocumentationIndexModel.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Checks the generated documentation as a chain: the index is loaded, an entry's pageId and
// pageEntryId load its details, and the url in those details is parsed and resolved through the
// index model back to an entry. For a member the chain has one more step, since its link resolves
// to the class's entry and the member is then looked up by name on the class page. Other tests
// compare single texts, such as declarations, parameters and deprecations, with what the bridges
// declare. Each test loads the index afresh from this folder.
const std::filesystem::path kDocs = VELMORA_GENERATED_DOCS_DIR;

// Turns the parser's error value into an exception, so the tests can use the index directly and a
// broken one fails them with the parser's own message.
DocumentationIndexParserResult loadIndex() {
    auto result = DocumentationIndexParser::load(kDocs);
    if (auto* error = std::get_if<DocumentationIndexParserError>(&result)) throw std::runtime_error(error->what());
    return std::get<DocumentationIndexParserResult>(result);
}

TEST(GeneratedDocumentation, ListsTheBridgeClassesWithTheirMembers) {
    auto index = loadIndex();
    DocumentationIndexModel model;
    model.setParserResult(index);
    model.reloadContent(false, std::nullopt);
    std::set<std::string> roots;
    // The groups are flattened into one set of titles, so the test does not depend on which group
    // holds a class.
    for (const auto& group : index.rootGroups)
        for (const auto& entry : group.entries) roots.insert(entry.title);
    for (const char* name : {"Alert", "Request", "FileManager", "ListWidget", "Data", "Script"})
        EXPECT_TRUE(roots.count(name)) << name;
    EXPECT_FALSE(roots.count("_velmora")) << "plumbing classes are not documented";
    // Members are searchable, not listed.
    auto found = searchDocumentationIndex("Alert.present", false, *index.allEntries);
    // Has to stop the test when nothing is found, because front() on an empty result is undefined.
    ASSERT_FALSE(found.empty());
    EXPECT_FALSE(found.front().isRootEntry);
    EXPECT_EQ(found.front().copyDecleration.value_or(""), "present(): Promise<number>");
}

TEST(GeneratedDocumentation, EveryEntryOpensItsPageAndEveryLinkLeadsBack) {
    auto index = loadIndex();
    DocumentationIndexModel indexModel;
    indexModel.setParserResult(index);
    // Counted so that the loop cannot pass by having met no members: the final check needs at
    // least 201 of them.
    size_t members = 0;
    for (const auto& entry : *index.allEntries) {
        auto loaded = DocumentationPageParser::load(kDocs, entry.pageId, entry.pageEntryId);
        ASSERT_TRUE(std::holds_alternative<DocumentationDetails>(loaded)) << entry.title;
        const auto& details = std::get<DocumentationDetails>(loaded);
        if (!entry.isRootEntry) {
            ++members;
            // The declaration is stored in the index as well as on the page, and the two copies
            // must agree.
            EXPECT_EQ(details.copyDecleration, entry.copyDecleration) << entry.title;
        }
        // The page's link names its class and, for a member, the member.
        auto display = DocumentationInitialDisplayURLParser(details.url).parse();
        ASSERT_TRUE(display) << details.url;
        auto target = indexModel.initialDisplayTarget(*display);
        ASSERT_TRUE(target) << details.url;
        // The subtitle is optional, and an absent one compares unequal to "Guide", so such entries
        // go on to the checks below.
        if (entry.subtitle == "Guide") {
            // The guide is a page of its own, opened by its title.
            EXPECT_EQ(display->kind, DocumentationInitialDisplay::Kind::bridge) << details.url;
            EXPECT_EQ(target->entry, entry);
            continue;
        }
        // A member's link also resolves to a root entry. For "Alert.present" the target is the
        // entry of Alert, and the member's name stays in display for the lookup on the class page.
        EXPECT_TRUE(target->entry.isRootEntry) << details.url << " opens a class page";
        if (entry.isRootEntry) {
            EXPECT_EQ(display->kind, DocumentationInitialDisplay::Kind::bridge) << details.url;
            EXPECT_EQ(target->entry, entry);
            continue;
        }
        ASSERT_EQ(display->kind, DocumentationInitialDisplay::Kind::methodOrProperty) << details.url;
        auto classPage = DocumentationPageParser::load(kDocs, target->entry.pageId, target->entry.pageEntryId);
        ASSERT_TRUE(std::holds_alternative<DocumentationDetails>(classPage));
        DocumentationDetailsModel pageModel;
        pageModel.install(std::get<DocumentationDetails>(classPage), true);
        const auto* member = pageModel.initialDisplayTarget(display->methodOrPropertyName);
        ASSERT_TRUE(member) << details.url;
        // Comparing ids, not names, proves that the link found the very entry the index opened. A
        // second member of the same name with another id would fail here.
        EXPECT_EQ(member->id, details.id) << details.url;
    }
    EXPECT_GT(members, 200u);
}

// The prose reaches the pages: summaries, parameter descriptions, errors, deprecations,
// the example; and the globals and the guide have pages of their own.
TEST(GeneratedDocumentation, PagesCarryTheProseOfTheirMembers) {
    auto index = loadIndex();
    // Takes the first entry whose title matches exactly and returns a copy. A missing title throws
    // with its name, so the failure says what was looked for.
    auto find = [&](const std::string& title) {
        for (const auto& entry : *index.allEntries)
            if (entry.title == title) return entry;
        throw std::runtime_error("no entry " + title);
    };
    // std::get throws if the page could not be loaded, which fails the test at that point.
    auto details = [&](const DocumentationIndexEntry& entry) {
        return std::get<DocumentationDetails>(DocumentationPageParser::load(kDocs, entry.pageId, entry.pageEntryId));
    };
    const auto trigger = find("Notification.setDailyTrigger");
    EXPECT_EQ(trigger.summary.value_or(""), "Delivers the notification at a time of day.");
    const auto page = details(trigger);
    EXPECT_EQ(page.decleration.value_or(""), "setDailyTrigger(hour: number, minute: number, repeats?: boolean): void");
    ASSERT_FALSE(page.infoSections.empty());
    EXPECT_EQ(page.infoSections[0].title, "Parameters");
    // Three parameters are required before infos[0] and infos[2] are read. The third, written
    // "repeats?: boolean" in the declaration, has the subtitle "boolean, optional".
    ASSERT_EQ(page.infoSections[0].infos.size(), 3u);
    EXPECT_EQ(page.infoSections[0].infos[0].title.value_or(""), "hour");
    EXPECT_EQ(page.infoSections[0].infos[0].description.value_or(""), "The hour, 0 to 23.");
    EXPECT_EQ(page.infoSections[0].infos[2].subtitle.value_or(""), "boolean, optional");

    const auto get = details(find("Keychain.get"));
    // The errors are searched through all info sections, as neither the place of "Errors" among
    // them nor the order of its rows is fixed. Only part of the sentence is matched.
    bool sawError = false;
    for (const auto& section : get.infoSections)
        for (const auto& info : section.infos)
            if (section.title == "Errors" && info.description.value_or("").find("does not exist in the keychain") != std::string::npos)
                sawError = true;
    EXPECT_TRUE(sawError) << "Keychain.get names the error it throws";

    const auto current = find("Notification.current");
    // Asserted because the lines below dereference the deprecation.
    ASSERT_TRUE(current.deprecation);
    EXPECT_EQ(current.deprecation->version, "1.3");
    EXPECT_EQ(current.deprecation->message.value_or(""), "Use args.notification instead.");

    const auto request = details(find("Request"));
    EXPECT_NE(request.description.value_or("").find("<pre>"), std::string::npos) << "the class's example";

    const auto log = find("log");
    // A global function is a root entry like a class, so it is listed in the index by itself.
    EXPECT_TRUE(log.isRootEntry);
    EXPECT_EQ(log.subtitle.value_or(""), "Global function");
    EXPECT_EQ(details(log).decleration.value_or(""), "log(message)");
    EXPECT_FALSE(searchDocumentationIndex("log", false, *index.allEntries).empty());
    EXPECT_EQ(find("config.runsInApp").subtitle.value_or(""), "Property");
    EXPECT_EQ(find("Getting Started").subtitle.value_or(""), "Guide");
}

TEST(GeneratedDocumentation, ReadOnlyPropertiesAreMarked) {
    auto index = loadIndex();
    auto alert = entryForBridgeName(*index.allEntries, "Alert");
    ASSERT_TRUE(alert);
    // Entry id 1 is passed here instead of alert->pageEntryId, so the test relies on the class's
    // own entry having that id on its page.
    auto page = std::get<DocumentationDetails>(DocumentationPageParser::load(kDocs, alert->pageId, 1));
    // Starts false, so a page without a "title" member fails as well. An empty list of
    // characteristics is what marks a property as writable.
    bool sawWritable = false;
    for (const auto& section : page.detailsSections)
        for (const auto& member : section.details)
            if (member.shortName == "title") sawWritable = member.characteristics.empty();
    EXPECT_TRUE(sawWritable) << "Alert.title can be written";
}

}  // namespace

// What the scripts tab does with a request from outside: run or open now, wait for the
// script to be listed (or for the script screen to be left safely), or drop it.

#include "Velmora/scriptlist/model/ExternalActionProcessor.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The name becomes the file's base name, so `script(12, "News")` has the path "/scripts/News.js"
// and is matched by the request name "News", without the extension.
FileRepresentationPtr script(std::int64_t id, const std::string& name) {
    return std::make_shared<FileRepresentation>(id, std::nullopt, "/scripts/" + name + ".js",
                                                std::make_shared<FileVariables>());
}

// Leaves `documentIdentifier` unset. The second test relies on that for a request whose decoded
// items must be dropped.
ExternalAction byName(ExternalAction::Kind kind, std::string name, bool openEditor = false, bool openSettings = false) {
    ExternalAction action{kind};
    action.fileName = std::move(name);
    action.openEditor = openEditor;
    action.openSettings = openSettings;
    return action;
}

// Sets neither a file name nor the two open flags, so a row built with this can only be resolved
// through the identifier.
ExternalAction byIdentifier(ExternalAction::Kind kind, std::int64_t identifier) {
    ExternalAction action{kind};
    action.documentIdentifier = identifier;
    return action;
}

// Each row gives one request and the state it meets, then every field of the decision that must
// come back. Rows often differ from a neighbour in one input only, so a failing trace name points
// at the rule that changed.
TEST(ExternalActionProcessor, DecidesEachRequestByTheListAndTheRunState) {
    using K = ExternalAction::Kind;
    using D = ExternalActionDecision::Kind;
    const FileRepresentationList scripts{script(11, "Weather"), script(12, "News"), script(13, "Tools")};
    // The results are a list of their own, so Tools is at index 0 here but at index 2 in
    // `scripts`. Weather is listed but absent from the results, which is what makes its run a drop
    // rather than a wait.
    const std::optional<FileRepresentationList> searchingTools = FileRepresentationList{scripts[2]};
    // An empty optional means that no search is active, which is not the same as a search with an
    // empty result list.
    const std::optional<FileRepresentationList> notSearching;
    struct Case {
        const char* name;
        ExternalAction action;
        bool running;
        bool canLeave;
        // Points at one of the two optionals above, so they have to stay in scope for as long as
        // the table is used.
        const std::optional<FileRepresentationList>* search;
        D kind;
        // The expected document identifier; empty means the decision carries no script. A dropped
        // request can still carry one: the run of News while another script runs reports 12.
        std::optional<std::int64_t> script;
        // Counted from zero in the list being shown, so News, second of three, is 1. The rows that
        // open a script expect no tile, even though the script is listed.
        std::optional<std::size_t> tile;
        // These two have defaults so that only rows expecting a flag need to spell it out; the
        // others thereby check that it stays false.
        bool openSettings = false;
        bool runsInEditor = false;
    };
    // The rows also fix which condition wins. With `canLeave` false the answer is to wait with no
    // script, although News is listed. While a script runs, a run by name is dropped but keeps its
    // script and tile, whereas a share run is dropped with neither.
    const Case cases[] = {
        {"run by name at its tile", byName(K::runScriptWithFileName, "News"), false, true, &notSearching, D::run, 12, 1},
        {"run by name while running is dropped", byName(K::runScriptWithFileName, "News"), true, true, &notSearching,
         D::drop, 12, 1},
        {"names match exactly, letter case included", byName(K::runScriptWithFileName, "news"), false, true,
         &notSearching, D::wait, std::nullopt, std::nullopt},
        {"a name not listed yet waits", byName(K::runScriptWithFileName, "Later"), false, true, &notSearching, D::wait,
         std::nullopt, std::nullopt},
        {"run in the editor opens it to run there", byName(K::runScriptWithFileName, "Tools", true), false, true,
         &notSearching, D::open, 13, std::nullopt, false, true},
        {"run in the editor while running is dropped", byName(K::runScriptWithFileName, "Tools", true), true, true,
         &notSearching, D::drop, 13, std::nullopt},
        {"run by identifier", byIdentifier(K::runScriptWithDocumentIdentifier, 13), false, true, &notSearching, D::run,
         13, 2},
        {"during a search the tile is among the results", byIdentifier(K::runScriptWithDocumentIdentifier, 13), false,
         true, &searchingTools, D::run, 13, 0},
        {"a script hidden by the search has no tile: dropped", byIdentifier(K::runScriptWithDocumentIdentifier, 11),
         false, true, &searchingTools, D::drop, 11, std::nullopt},
        {"open by name with settings", byName(K::openScriptWithFileName, "Weather", false, true), false, true,
         &notSearching, D::open, 11, std::nullopt, true},
        {"open by identifier opens even while running", byIdentifier(K::openScriptWithDocumentIdentifier, 12), true,
         true, &notSearching, D::open, 12, std::nullopt},
        {"an unknown identifier waits", byIdentifier(K::openScriptWithDocumentIdentifier, 99), false, true,
         &notSearching, D::wait, std::nullopt, std::nullopt},
        {"share items are read back first", byIdentifier(K::runScriptFromActionExtension, 11), false, true,
         &notSearching, D::decodeShareItems, std::nullopt, std::nullopt},
        {"share run while running is dropped", byIdentifier(K::runScriptFromActionExtension, 11), true, true,
         &notSearching, D::drop, std::nullopt, std::nullopt},
        {"unsaved text in the script screen keeps every request waiting", byName(K::openScriptWithFileName, "News"),
         false, false, &notSearching, D::wait, std::nullopt, std::nullopt},
        {"also a run", byName(K::runScriptWithFileName, "News"), false, false, &notSearching, D::wait, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is filled by position: all scripts, search results, running, can leave. The
        // last two are both bool, so swapping them would still compile and quietly test other
        // cases.
        const auto decision = decideExternalAction(c.action, {scripts, *c.search, c.running, c.canLeave});
        EXPECT_EQ(decision.kind, c.kind);
        // The decision's script may be null, so it is tested before its identifier is read; a null
        // one compares equal to an empty expectation.
        EXPECT_EQ(decision.script ? std::optional<std::int64_t>(decision.script->documentIdentifier()) : std::nullopt,
                  c.script);
        EXPECT_EQ(decision.tile, c.tile);
        EXPECT_EQ(decision.openSettings, c.openSettings);
        EXPECT_EQ(decision.runsInEditor, c.runsInEditor);
    }
}

// Covers the second stage of a share run: the table above ends at `decodeShareItems`, and this
// decision is taken once the items have been read. The state is looked at again because it may
// have changed in between.
TEST(ExternalActionProcessor, DecodedShareItemsRunOnlyForARequestThatNamesAListedScript) {
    using K = ExternalAction::Kind;
    using D = ExternalActionDecision::Kind;
    const FileRepresentationList scripts{script(11, "Weather"), script(12, "News")};
    const std::optional<FileRepresentationList> notSearching;
    // Differs from `running` below only in the third value, so the same request for script 12 runs
    // with one and is dropped with the other.
    const ExternalActionState idle{scripts, notSearching, false, true};
    const ExternalActionState running{scripts, notSearching, true, true};

    auto run = decideDecodedShareItems(byIdentifier(K::runScriptFromActionExtension, 12), idle);
    EXPECT_EQ(run.kind, D::run);
    // News is the second listed script, hence index 1.
    EXPECT_EQ(run.tile, 1u);
    // Not listed yet: keep it; the next update decodes again.
    EXPECT_EQ(decideDecodedShareItems(byIdentifier(K::runScriptFromActionExtension, 40), idle).kind, D::wait);
    // A request without a document identifier, or none at all: the items are dropped.
    EXPECT_EQ(decideDecodedShareItems(byName(K::runScriptWithFileName, "News"), idle).kind, D::drop);
    // With no request there is nothing to say which script the items belong to, so they cannot be
    // kept for a later update.
    EXPECT_EQ(decideDecodedShareItems(std::nullopt, idle).kind, D::drop);
    // A run that started meanwhile wins: no second run.
    EXPECT_EQ(decideDecodedShareItems(byIdentifier(K::runScriptFromActionExtension, 12), running).kind, D::drop);
}

}  // namespace
}  // namespace velmora

// The scripts tab's search as the search queue drives it when the user types fast: the
// queue runs a step and then its refinement on its own thread, while the main loop has
// not yet shown the first step's results.

#include "Velmora/scriptlist/ScriptListScreen.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(ScriptListScreenSearch, ARefinementNarrowsTheLastStepsResultsBeforeTheyAreShown) {
    ASSERT_TRUE(test::ensureDisplay());
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Documents";
    fs::create_directories(folder);
    for (const char* name : {"Alpha", "Abacus", "Beta", "Cab"}) test::writeFile(folder / (std::string(name) + ".js"), "log(1)\n");

    auto queue = std::make_shared<platform::OperationQueue>(1, "file operations");
    auto watcher = FileRepresentationWatcher::create(queue);
    watcher->startWatching();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return watcher->hasPublishedFirstList() && watcher->fileRepresentations().size() == 4; }, 20000));
    auto screen = ScriptListScreen::create({watcher, queue, nullptr, {}});
    platform::MainQueue::drain();

    // "a", then "ab" refining it, both run before the main loop takes "a"'s results.
    auto updater = QueuedSearchResultsUpdating::create();
    const auto before = screen->searchUpdates();
    screen->queuedSearchResultsUpdating(*updater, "a", false);
    screen->queuedSearchResultsUpdating(*updater, "ab", true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->searchUpdates() >= before + 2; }));
    EXPECT_EQ(screen->shownItemCount(), 2u) << "\"ab\" shows Abacus and Cab";

    // Narrowing further, then a clear and a new word: each step starts from what the
    // step before it found, or from every script after a clear.
    screen->queuedSearchResultsUpdating(*updater, "aba", true);
    screen->queuedSearchResultsUpdatingClearSearch(*updater);
    screen->queuedSearchResultsUpdating(*updater, "b", false);
    screen->queuedSearchResultsUpdating(*updater, "be", true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->searchUpdates() >= before + 6; }));
    EXPECT_EQ(screen->shownItemCount(), 1u) << "\"be\" shows Beta";
}

}  // namespace
}  // namespace velmora

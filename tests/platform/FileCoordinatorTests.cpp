/*
 * Exercises file coordination on real files: presenters registered for a file or folder hear of
 * changes and moves, and coordinated access waits for locks held elsewhere. Reports arrive later,
 * on the presenter's queue or the main thread, so the tests turn the main loop until a report
 * shows up, or for a fixed span when none may come. Registration goes through static functions and
 * outlasts any one coordinator, so each test that adds a presenter removes it at its end.
 */
#include "platform/FileCoordinator.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace velmora::platform;
using velmora::test::makeTempDir;
using velmora::test::runMainLoopUntil;
using velmora::test::writeFile;

namespace {

// Records what it is told, for the tests to read. Without a queue it expects its calls on the main
// thread. Its URL stays the one it was made with, even after a move.
class RecordingPresenter : public FilePresenter {
public:
    RecordingPresenter(std::filesystem::path url, std::shared_ptr<OperationQueue> queue = nullptr)
        : url_(std::move(url)), queue_(std::move(queue)) {}
    std::filesystem::path presentedItemURL() const override { return url_; }
    std::shared_ptr<OperationQueue> presentedItemOperationQueue() const override { return queue_; }
    void presentedItemDidChange() override {
        // Stored before the count goes up, so a test that sees changes above zero reads the answer
        // belonging to a call already made.
        onQueue = queue_ ? queue_->isCurrentQueue() : MainQueue::isMainThread();
        ++changes;
        MainQueue::async([] {});  // wakes the test's main loop
    }
    void presentedItemDidMove(const std::filesystem::path& newURL) override {
        movedTo.push_back(newURL);
        movesOnMain = MainQueue::isMainThread();
    }

    // Atomic because an operation queue may run the callback off the main thread while the test
    // polls from it.
    std::atomic<int> changes{0};
    std::atomic<bool> onQueue{false};
    // Not atomic: the move tests give no queue, so the callback and the test share the main
    // thread.
    std::vector<std::filesystem::path> movedTo;
    bool movesOnMain = false;

private:
    std::filesystem::path url_;
    std::shared_ptr<OperationQueue> queue_;
};

}  // namespace

TEST(FileCoordinator, AFolderPresenterHearsOfNewFilesOnItsQueue) {
    auto folder = makeTempDir("presented");
    auto queue = std::make_shared<OperationQueue>();
    auto presenter = std::make_shared<RecordingPresenter>(folder, queue);
    FileCoordinator::addFilePresenter(presenter);
    FileCoordinator::addFilePresenter(presenter);  // registering twice keeps one registration
    writeFile(folder / "new.js", "log(1)");
    ASSERT_TRUE(runMainLoopUntil([&] { return presenter->changes > 0; }));
    EXPECT_TRUE(presenter->onQueue.load());

    // Removal goes by the presenter's address, whereas adding took the shared pointer.
    FileCoordinator::removeFilePresenter(presenter.get());
    // Lets calls queued before the removal finish, so that they are counted in before and not
    // mistaken for late ones.
    queue->waitUntilAllOperationsAreFinished();
    int before = presenter->changes;
    writeFile(folder / "other.js", "log(2)");
    // The condition is never true, so the loop turns until the limit runs out and a wrong report
    // has time to arrive.
    runMainLoopUntil([] { return false; }, 300);
    // A report may have been passed on to the queue by now; it must run before the count is
    // compared.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(presenter->changes, before);
}

TEST(FileCoordinator, ACoordinatedMoveReachesTheFilePresenterOnceWithTheNewURL) {
    auto folder = makeTempDir("move");
    writeFile(folder / "A.js", "a");
    auto presenter = std::make_shared<RecordingPresenter>(folder / "A.js");
    FileCoordinator::addFilePresenter(presenter);

    FileCoordinator coordinator;
    // Both ends of the move are coordinated together, and the accessor works with the URLs it is
    // handed.
    coordinator.coordinateWriting(folder / "A.js", FileCoordinator::writingForMoving, folder / "B.js",
                                  FileCoordinator::writingForReplacing,
                                  [&](const std::filesystem::path& from, const std::filesystem::path& to) {
                                      // The move is announced before the rename and confirmed
                                      // after it, which lets the coordinator's report and the file
                                      // monitor's be known as one move.
                                      coordinator.itemAtURLWillMove(from, to);
                                      std::filesystem::rename(from, to);
                                      coordinator.itemAtURLDidMove(from, to);
                                  });
    ASSERT_TRUE(runMainLoopUntil([&] { return !presenter->movedTo.empty(); }));
    // Give the file monitor's own report of the rename time to arrive; it must not
    // repeat the move.
    runMainLoopUntil([] { return false; }, 300);
    // Comparing the whole list catches a second report as well as a wrong URL.
    EXPECT_EQ(presenter->movedTo, std::vector<std::filesystem::path>{folder / "B.js"});
    EXPECT_TRUE(presenter->movesOnMain);
    FileCoordinator::removeFilePresenter(presenter.get());
}

// No coordinator takes part here: the plain rename stands for another program, so the presenter
// can learn of it just from watching the file system.
TEST(FileCoordinator, AMoveByAnotherProgramReachesTheFilePresenter) {
    auto folder = makeTempDir("external-move");
    writeFile(folder / "A.js", "a");
    auto presenter = std::make_shared<RecordingPresenter>(folder / "A.js");
    FileCoordinator::addFilePresenter(presenter);
    std::filesystem::rename(folder / "A.js", folder / "C.js");
    // Must stop the test on a timeout, since front() on an empty list is undefined.
    ASSERT_TRUE(runMainLoopUntil([&] { return !presenter->movedTo.empty(); }));
    EXPECT_EQ(presenter->movedTo.front(), folder / "C.js");
    FileCoordinator::removeFilePresenter(presenter.get());
}

TEST(FileCoordinator, AWriterWaitsForAnotherProcessHoldingTheItem) {
    auto file = makeTempDir("lock") / "locked.js";
    writeFile(file, "x");
    // A separate open file description stands for another process's reader.
    int fd = ::open(file.c_str(), O_RDONLY);
    // flock locks belong to the open file description, so this one conflicts with the writer's
    // even within one process. A shared lock is enough to hold back a writer, which needs the item
    // to itself.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    std::atomic<bool> wrote{false};
    // Runs on its own thread because coordinateWriting blocks until the lock is free; on the
    // test's thread, the descriptor would never be closed.
    std::thread writer([&] {
        FileCoordinator coordinator;
        coordinator.coordinateWriting(file, 0, [&](const std::filesystem::path&) { wrote = true; });
    });
    // Gives the writer time to reach the lock, so that a write that did not wait would show.
    runMainLoopUntil([] { return false; }, 200);
    EXPECT_FALSE(wrote.load());
    ::close(fd);
    // Joined after the close, which releases the lock; the other way round, both would wait for
    // ever.
    writer.join();
    EXPECT_TRUE(wrote.load());
}

TEST(FileCoordinator, AMissingItemIsHandedOverForTheAccessorToFail) {
    FileCoordinator coordinator;
    // A plain bool will do, because the accessor runs before coordinateReading returns.
    bool called = false;
    coordinator.coordinateReading(makeTempDir("missing") / "none.js", 0,
                                  [&](const std::filesystem::path&) { called = true; });
    EXPECT_TRUE(called);
}

// A folder's presenter hears of what a listing shows. A hidden sidecar that comes and
// goes is no change: a listing that heard of its own failed attempts to write a header
// on a full disk tried again at once, thousands of times a second.
TEST(FileCoordinator, AFolderPresenterHearsOfChangesToItsVisibleItemsOnly) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> act;
        // Whether the presenter must be told; where false, silence is what is checked.
        bool heard;
    } cases[] = {
        {"a hidden sidecar made and removed",
         [](const std::filesystem::path& folder) {
             // The leading dot makes the name hidden, both when the file appears and when it goes.
             writeFile(folder / ".Script.js.saving.new", "text");
             std::filesystem::remove(folder / ".Script.js.saving.new");
         },
         false},
        {"a script changed", [](const std::filesystem::path& folder) { writeFile(folder / "Script.js", "log(2)"); }, true},
        {"a script added", [](const std::filesystem::path& folder) { writeFile(folder / "New.js", "log(3)"); }, true},
        {"a hidden file renamed into view",
         [](const std::filesystem::path& folder) {
             // Writing the hidden file is no visible change; the rename that gives it a visible
             // name is what must be heard.
             writeFile(folder / ".download", "log(4)");
             std::filesystem::rename(folder / ".download", folder / "Downloaded.js");
         },
         true},
        {"a script hidden by a rename",
         [](const std::filesystem::path& folder) { std::filesystem::rename(folder / "Script.js", folder / ".Script.js"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = makeTempDir("visible-items");
        // Written before the presenter is added, so its creation does not count as the change
        // under test. The new folder keeps one case's files out of the next.
        writeFile(folder / "Script.js", "log(1)");
        auto presenter = std::make_shared<RecordingPresenter>(folder);
        FileCoordinator::addFilePresenter(presenter);
        c.act(folder);
        if (c.heard) EXPECT_TRUE(runMainLoopUntil([&] { return presenter->changes > 0; }));
        else {
            // Silence can be judged only after the full span, while the branch above ends at the
            // first report.
            runMainLoopUntil([] { return false; }, 300);
            EXPECT_EQ(presenter->changes, 0);
        }
        FileCoordinator::removeFilePresenter(presenter.get());
    }
}

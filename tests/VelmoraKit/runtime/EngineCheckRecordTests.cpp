// A passed start check of the engine is taken from the record only for the very files
// it ran on; whatever else the record holds makes the next process check again.

#include "VelmoraKit/runtime/EngineCheckRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using namespace velmora;

namespace {

// Checks that a recorded pass is accepted only while the library files still give the identity it
// was stored under. Two small text files in a temporary folder stand in for the libraries, and
// identity() reads them anew at each call, so a change on disk shows in the next one. The first
// test records a pass, alters a file or the record, and asks again; the second covers how
// identities are built and refused. The folder member must stay declared before the two paths
// initialized from it.
struct Libraries {
    std::filesystem::path folder = test::makeTempDir("engine-check");
    std::filesystem::path engine = folder / "libengine.so";
    std::filesystem::path runtime = folder / "libruntime.so";
    Libraries() {
        test::writeFile(engine, "engine");
        test::writeFile(runtime, "runtime");
    }
    std::string identity() const { return engine::libraryIdentity({engine, runtime}); }
};

TEST(EngineCheckRecord, APassedCheckCountsForTheFilesItRanOnOnly) {
    struct Case {
        const char* name;
        // Changes the libraries or the record after the check was recorded.
        void (*change)(Libraries&, const std::filesystem::path& record);
        bool passed;
    };
    const Case cases[] = {
        {"the same files", [](Libraries&, const std::filesystem::path&) {}, true},
        {"the engine rebuilt with the same size",
         [](Libraries& l, const std::filesystem::path&) {
             std::filesystem::remove(l.engine);
             // Both texts are six bytes long, so a comparison of sizes alone would miss this
             // change.
             test::writeFile(l.engine, "ENGINE");
         },
         false},
        {"the runtime's library rewritten in place",
         [](Libraries& l, const std::filesystem::path&) { test::writeFile(l.runtime, "runtime, again"); }, false},
        {"the runtime's library touched",
         [](Libraries& l, const std::filesystem::path&) {
             // Content and size stay the same here; only the modification time moves, by five
             // seconds.
             std::filesystem::last_write_time(l.runtime, std::filesystem::last_write_time(l.runtime) + std::chrono::seconds(5));
         },
         false},
        {"no record", [](Libraries&, const std::filesystem::path& record) { std::filesystem::remove(record); }, false},
        {"a record cut short",
         [](Libraries&, const std::filesystem::path& record) {
             std::string text = test::readFile(record);
             test::writeFile(record, text.substr(0, text.size() - 2));
         },
         false},
        {"a record that is a folder",
         [](Libraries&, const std::filesystem::path& record) {
             // The file has to go first, as a directory cannot be created over it.
             std::filesystem::remove(record);
             std::filesystem::create_directory(record);
         },
         false},
        {"a record followed by far more",
         [](Libraries&, const std::filesystem::path& record) {
             // The valid record stays intact in front of the 65536 added bytes, so matching only
             // its beginning would wrongly pass. The temporary stream closes at the end of the
             // statement, which flushes the bytes before the check.
             std::ofstream(record, std::ios::app) << std::string(64 * 1024, 'x');
         },
         false},
        {"the identity alone, without the record's first line",
         [](Libraries& l, const std::filesystem::path& record) { test::writeFile(record, l.identity()); }, false},
    };
    for (const auto& c : cases) {
        Libraries libraries;
        // Nothing here creates the "cache" folder, so recording has to.
        const auto record = libraries.folder / "cache" / "engine-check";
        engine::recordCheckPassed(record, libraries.identity());
        // Without this, the cases expecting false would also pass if recording never worked.
        ASSERT_TRUE(engine::checkPassedFor(record, libraries.identity())) << c.name;
        c.change(libraries, record);
        EXPECT_EQ(engine::checkPassedFor(record, libraries.identity()), c.passed) << c.name;
    }
}

TEST(EngineCheckRecord, NoIdentityWithoutEveryLibraryAndNoRecordWithoutAnIdentity) {
    Libraries libraries;
    // With every library there, the identity is each one's, in their order.
    const std::string identity = libraries.identity();
    EXPECT_NE(identity, "");
    EXPECT_EQ(identity, engine::libraryIdentity({libraries.engine}) + engine::libraryIdentity({libraries.runtime}));
    EXPECT_NE(identity, engine::libraryIdentity({libraries.runtime, libraries.engine}));
    EXPECT_NE(engine::libraryIdentity({libraries.engine}), engine::libraryIdentity({libraries.runtime}));
    // One missing file empties the whole identity rather than leaving the engine's part.
    EXPECT_EQ(engine::libraryIdentity({libraries.engine, libraries.folder / "gone.so"}), "");
    EXPECT_EQ(engine::libraryIdentity({libraries.engine, {}}), "");

    const auto record = libraries.folder / "engine-check";
    engine::recordCheckPassed(record, "");
    EXPECT_FALSE(std::filesystem::exists(record));
    // An empty identity must not count as matching an absent record.
    EXPECT_FALSE(engine::checkPassedFor(record, ""));
}

}  // namespace

// A small file can describe a picture far larger than memory: the fixture is 32 KB of
// PNG for 16385 x 16384 pixels, one more than a decoder here takes (2^28), which as RGB
// would take 805 MB before a single pixel is drawn. Every way a script reads an image
// answers as for a file that is no image, without allocating the picture.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace velmora {
namespace {

const std::string hugePicture = std::string(VELMORA_TEST_FIXTURES_DIR) + "/huge-picture.png";

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(HugePicture, EveryImageReaderAnswersAsForNoImage) {
    struct Case {
        const char* name;
        std::string script;
        std::string logged;
    };
    const std::string path = "'" + hugePicture + "'";
    const Case cases[] = {
        {"Image.fromFile", "log(String(Image.fromFile(" + path + ")))", "null"},
        {"Image.fromData", "log(String(Image.fromData(Data.fromFile(" + path + "))))", "null"},
        {"FileManager.readImage", "log(String(FileManager.local().readImage(" + path + ")))", "null"},
        {"Request.loadImage",
         "try { await new Request('file://' + " + path + ").loadImage(); log('loaded') } catch (e) { log(e.message) }",
         "Cannot parse response to an image."},
    };
    const long before = peakResidentKilobytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptRun run;
        ASSERT_TRUE(run.run(c.script));
        EXPECT_EQ(run.delegate.logs(), (std::vector<std::string>{"log:" + c.logged}));
    }
    // Refused before the picture was allocated, not after decoding it.
    EXPECT_LT(peakResidentKilobytes() - before, 200 * 1024);
}

}  // namespace
}  // namespace velmora

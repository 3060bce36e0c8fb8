// What a `velmora …` command line asks for: URLs exactly as typed, files as file URIs
// (relative ones against the caller's folder), the options and their refusals.

#include "Velmora/shell/model/CommandLineRequest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CommandLineRequest, KeepsURLsAsTypedAndTurnsFilesIntoFileURIs) {
    auto folder = test::makeTempDir("caller");
    test::writeFile(folder / "Shared Script.velmora", "{}");
    // A file whose name looks like a URL is still the file.
    test::writeFile(folder / "velmora:odd.js", "");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> urls;
    };
    const std::string base = "file://" + folder.string();
    const std::vector<Case> cases = {
        {{"velmora:///run?scriptName=Caf%C3%A9&X=%2b"}, {"velmora:///run?scriptName=Caf%C3%A9&X=%2b"}},
        {{"VELMORA:///Open/A"}, {"VELMORA:///Open/A"}},
        {{"Shared Script.velmora"}, {base + "/Shared%20Script.velmora"}},
        {{(folder / "Shared Script.velmora").string()}, {base + "/Shared%20Script.velmora"}},
        {{"./sub/../Shared Script.velmora"}, {base + "/Shared%20Script.velmora"}},
        {{"velmora:odd.js"}, {base + "/velmora:odd.js"}},
        {{"--", "--not-an-option"}, {base + "/--not-an-option"}},
        {{"https://example.com/a b"}, {base + "/https:/example.com/a%20b"}},
        // A link whose escapes are broken is still a link: the app says what is wrong with it.
        {{"velmora:///run?scriptName=%ZZ%"}, {"velmora:///run?scriptName=%ZZ%"}},
        {{"velmora:///run?%%%%&&&==="}, {"velmora:///run?%%%%&&&==="}},
        {{"velmora:///run?scriptName=%00x"}, {"velmora:///run?scriptName=%00x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        auto request = parseCommandLine(c.arguments, folder.string());
        EXPECT_FALSE(request.error);
        EXPECT_EQ(request.urls, c.urls);
    }
}

TEST(CommandLineRequest, ReadsTheOptionsAndRefusesWhatItDoesNotKnow) {
    auto request = parseCommandLine({"--quick-action=2", "--continue-activity=/tmp/a.json", "--exit-after-first-frame"}, "/");
    EXPECT_EQ(request.quickAction, 2u);
    EXPECT_EQ(request.activityFile, "/tmp/a.json");
    EXPECT_TRUE(request.exitAfterFirstFrame);
    EXPECT_FALSE(request.background);
    EXPECT_FALSE(request.error);
    EXPECT_TRUE(parseCommandLine({"--background"}, "/").background);
    EXPECT_FALSE(request.newWindow);
    EXPECT_TRUE(parseCommandLine({"--new-window"}, "/").newWindow);
    // After "--" it is a file name like any other.
    EXPECT_FALSE(parseCommandLine({"--", "--background"}, "/").background);

    // The running app reads the activity file, from a folder of its own.
    EXPECT_EQ(parseCommandLine({"--continue-activity=../shared/./a.json"}, "/home/me/work").activityFile,
              "/home/me/shared/a.json");
    // So does it read the record of a clicked notification, handed over with the link it opened.
    auto clicked = parseCommandLine({"--opened-notification=n.json", "--", "velmora:///run/Plants?x=1"}, "/tmp");
    EXPECT_FALSE(clicked.error);
    EXPECT_EQ(clicked.openedNotificationFile, "/tmp/n.json");
    EXPECT_EQ(clicked.urls, std::vector<std::string>{"velmora:///run/Plants?x=1"});

    // Help and the version, asked for anywhere before "--"; a short option is an option too.
    for (const char* help : {"--help", "-h"}) EXPECT_TRUE(parseCommandLine({"velmora:///open", help}, "/").help) << help;
    EXPECT_TRUE(parseCommandLine({"--version"}, "/").version);
    EXPECT_FALSE(parseCommandLine({"--", "-h"}, "/").help);
    EXPECT_EQ(commandLineUsage().rfind("usage: velmora ", 0), 0u);

    for (const char* bad : {"--quick-action=", "--quick-action=-1", "--quick-action=x", "--quick-action=99999999999999",
                            "--continue-activity=", "--opened-notification=", "--frobnicate", "-x"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(parseCommandLine({bad}, "/").error);
    }
}

}  // namespace
}  // namespace velmora

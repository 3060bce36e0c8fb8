// The app's own URLs reach its router directly, text unchanged; others go to the desktop.

#include "Velmora/shell/model/AppURLOpener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(AppURLOpener, RoutesOwnURLsAndLaunchesTheRest) {
    std::vector<std::string> routed, launched;
    AppURLOpener opener([&](const std::string& url) { routed.push_back(url); },
                        [&](const std::string& url) {
                            launched.push_back(url);
                            return url != "https://refused.example";
                        });
    std::vector<bool> answers;
    auto answer = [&](bool opened) { answers.push_back(opened); };
    opener.open("velmora:///run/a%3Fb?X=%2b", answer);
    EXPECT_TRUE(routed.empty()) << "routed on the next turn, not inside the caller";
    opener.open("VELMORA:///run/A", answer);
    opener.open("https://example.com", answer);
    opener.open("https://refused.example", answer);
    opener.open("velmora:///x y", answer);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return routed.size() == 2; }, 2000));
    EXPECT_EQ(routed, (std::vector<std::string>{"velmora:///run/a%3Fb?X=%2b", "velmora:///x y"}));
    EXPECT_EQ(launched, (std::vector<std::string>{"VELMORA:///run/A", "https://example.com", "https://refused.example"}));
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false, true}));
}

}  // namespace
}  // namespace velmora

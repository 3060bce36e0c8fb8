// The log's text with and without timestamps and level names, its colours per level,
// and the log button's count and tint.

#include "Velmora/ui/model/ScriptLog.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Level = LogMessage::Level;

std::time_t at(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(ScriptLog, AssemblesLinesWithAndWithoutTimestamps) {
    ScriptLog log;
    EXPECT_EQ(log.text({true}), "");
    log.addMessage("hello", Level::info, at(2021, 3, 4, 5, 6, 7));
    log.addMessage("", Level::warning, at(2021, 3, 4, 5, 6, 8));
    log.addMessage("two\nlines", Level::error, at(2021, 12, 31, 23, 59, 59));
    EXPECT_EQ(log.text({true}), "2021-03-04 05:06:07: hello\n2021-03-04 05:06:08: \n2021-12-31 23:59:59: two\nlines");
    EXPECT_EQ(log.text({false}), "hello\n\ntwo\nlines");
    // Turning timestamps back on shows the times the lines arrived, not the time now.
    EXPECT_EQ(log.messages()[0].dateTime, "2021-03-04 05:06:07");
}

TEST(ScriptLog, ColoursEachPartByLevel) {
    struct Case {
        Level level;
        LogColor date, content;
    };
    for (const auto& c : {Case{Level::info, LogColor::infoDate, LogColor::infoContent},
                          Case{Level::warning, LogColor::warningDate, LogColor::warningContent},
                          Case{Level::error, LogColor::errorDate, LogColor::errorContent}}) {
        LogMessage message{"2021-03-04 05:06:07", "x", c.level};
        EXPECT_EQ(ScriptLog::runs(message, {true}),
                  (std::vector<LogRun>{{"2021-03-04 05:06:07: ", c.date}, {"x", c.content}}));
        EXPECT_EQ(ScriptLog::runs(message, {false}), (std::vector<LogRun>{{"x", c.content}}));
    }
}

TEST(ScriptLog, ButtonShowsTheCountTintedByTheWorstLevel) {
    ScriptLog log;
    EXPECT_EQ(log.buttonState(), LogButtonState{});
    log.addMessage("a", Level::info);
    EXPECT_EQ(log.buttonState(), (LogButtonState{true, "1", std::nullopt}));
    // Adding a warning or an error marks the log.
    log.addMessage("b", Level::warning);
    log.addMessage("c", Level::warning);
    EXPECT_EQ(log.buttonState(), (LogButtonState{true, "3", "warning"}));
    log.addMessage("d", Level::error);
    log.addMessage("e", Level::info);
    EXPECT_EQ(log.buttonState(), (LogButtonState{true, "5", "destructive"}));
    log.clear();
    EXPECT_EQ(log.buttonState(), LogButtonState{});
    EXPECT_FALSE(log.containsWarningMessage || log.containsErrorMessage);
    // No cap: every line counts.
    for (int i = 0; i < 10000; ++i) log.addMessage("x", Level::info);
    EXPECT_EQ(log.buttonState().title, "10000");
}

}  // namespace
}  // namespace velmora

// RelativeDateTimeFormatter in two locales, with its two styles and its argument checks.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs scripts against the relative date formatter and compares the lines they log with the
// expected wording. Each call of this helper uses a new ScriptRun, so nothing a script sets up is
// carried into the next one. A script that fails is reported together with its source, and what it
// had logged is still returned, so the comparison in the test shows how far it got. Entries keep
// their "log:" prefix.
std::vector<std::string> logsOf(const std::string& source) {
    ScriptRun run;
    EXPECT_TRUE(run.run(source)) << source;
    return run.delegate.logs();
}

}  // namespace

TEST(RelativeDateTimeFormatterBridge, NamedAndNumericWordingInTwoLocales) {
    // Offsets from a reference in January (no daylight-saving change nearby), the
    // largest differing calendar unit named.
    struct Case {
        const char* name;
        const char* offset;  // script expression, milliseconds
        const char* englishNamed;
        const char* englishNumeric;
        const char* germanNamed;
        const char* germanNumeric;
    };
    // Units are cut down, not rounded: 3 hours 59 minutes stays "in 3 hours", and 500 ms counts as
    // 0 seconds. The 425 days lead from 10 January 2024 to 10 March 2025, and only the year of
    // that is named. German has a word for two days back where English falls back to the number.
    const Case cases[] = {
        {"same instant", "0", "now", "in 0 seconds", "jetzt", "in 0 Sekunden"},
        {"half a second", "500", "now", "in 0 seconds", "jetzt", "in 0 Sekunden"},
        {"one day later", "D", "tomorrow", "in 1 day", "morgen", "in 1 Tag"},
        {"two days earlier", "-2 * D", "2 days ago", "2 days ago", "vorgestern", "vor 2 Tagen"},
        {"three hours and a bit", "3 * H + 59 * M", "in 3 hours", "in 3 hours", "in 3 Stunden", "in 3 Stunden"},
        {"one week earlier", "-7 * D", "last week", "1 week ago", "letzte Woche", "vor 1 Woche"},
        {"a year and two months", "(365 + 60) * D", "next year", "in 1 year", "nächstes Jahr", "in 1 Jahr"},
        {"forty-five seconds earlier", "-45000", "45 seconds ago", "45 seconds ago", "vor 45 Sekunden", "vor 45 Sekunden"},
    };
    for (const auto& c : cases) {
        // The offset is put in parentheses so that an expression such as -2 * D is added as a
        // whole. Each locale gets its own formatter, because the numeric style chosen for the
        // first would otherwise still hold for the second. The four lines therefore come out as
        // named, then numeric, for English and then German.
        const std::string script = std::string(
                                       "const D = 86400000, H = 3600000, M = 60000;\n"
                                       "const ref = new Date(Date.UTC(2024, 0, 10, 12, 0, 0)), date = new Date(ref.getTime() + (") +
                                   c.offset +
                                   "));\n"
                                   "for (const locale of ['en_US', 'de_DE']) {\n"
                                   "  const f = new RelativeDateTimeFormatter(); f.locale = locale;\n"
                                   "  log(f.string(date, ref)); f.useNumericDateTimeStyle(); log(f.string(date, ref));\n"
                                   "}";
        EXPECT_EQ(logsOf(script), (std::vector<std::string>{std::string("log:") + c.englishNamed, std::string("log:") + c.englishNumeric,
                                                            std::string("log:") + c.germanNamed, std::string("log:") + c.germanNumeric}))
            << c.name;
    }
}

TEST(RelativeDateTimeFormatterBridge, DefaultsStyleSwitchesAndArgumentChecks) {
    // Must be set before the script runs, since the formatter takes its default locale from the
    // environment; it reports de_DE, without the encoding suffix.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Missing arguments count as undefined, and a date given as text is refused instead of parsed.
    // A refused locale leaves the old one in place, while an unknown locale name is stored as
    // given and still formats. An invalid date gives null, not an exception.
    auto logs = logsOf(
        "const f = new RelativeDateTimeFormatter(), ref = new Date(2024, 0, 10), next = new Date(2024, 0, 11);\n"
        "log(f.locale); log(f.string(next, ref));\n"
        "f.useNumericDateTimeStyle(); log(f.string(next, ref)); f.useNamedDateTimeStyle(); log(f.string(next, ref));\n"
        "for (const call of [() => f.string(), () => f.string(next), () => f.string('2024-01-11', ref), () => f.string(next, null)]) {\n"
        "  try { call(); log('no error') } catch (e) { log(e.message) }\n"
        "}\n"
        "try { f.locale = null } catch (e) { log(e.message) } log(f.locale);\n"
        "f.locale = 'xx_NOWHERE'; log(f.locale); log(typeof f.string(next, ref));\n"
        "log(f.string(new Date(NaN), ref))");
    unsetenv("LC_ALL");
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "log:de_DE", "log:morgen", "log:in 1 Tag", "log:morgen",
                        "log:Expected value of type Date but got value of type undefined.",
                        "log:Expected value of type Date but got value of type undefined.",
                        "log:Expected value of type Date but got value of type string.",
                        "log:Expected value of type Date but got value of type null.",
                        "log:Expected value of type string but got value of type null.", "log:de_DE",
                        "log:xx_NOWHERE", "log:string", "log:null"}));
}

/*
 * Tests the texts the user reads, from the compiled catalog up to rendered formats. A table built
 * from Localizable.def lists the accessors, and two tests walk it, so an entry added there is
 * checked without touching this code. Other tests build catalogs from chosen directories and
 * languages to pin the fallback chain: requested language, English, then the key itself. The
 * format tests feed arguments to renderFormat directly and through localizedFormat, and the last
 * test ties category titles to the same texts.
 */
#include "VelmoraKit/glyphs/ScriptIconGlyphCategory.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/localization/LocalizedTextCatalog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace velmora;

namespace {

// One row of the table: the accessor's name for failure messages, the catalog key, and a pointer
// to the static accessor, so a loop can call it without knowing it by name.
struct Member {
    const char* name;
    const char* key;
    const Localizable& (*read)();
};

// The .def file expands VELMORA_TEXT once per entry, so the macro must be defined before the
// include. The entry's comment argument is dropped.
const Member kMembers[] = {
#define VELMORA_TEXT(member, key, comment) {#member, key, &Localizable::member},
#include "VelmoraKit/localization/Localizable.def"
#undef VELMORA_TEXT
};

std::filesystem::path buildLocaleDir() {
    return LocalizedTextCatalog::defaultLocaleDirectory();
}

}  // namespace

TEST(Localizable, EveryMemberHasEnglishWordsInTheBuiltCatalog) {
    std::set<std::string> keys;
    for (const auto& m : kMembers) {
        SCOPED_TRACE(m.name);
        // insert reports false in second when the key is already in the set, which would mean two
        // members share one text.
        EXPECT_TRUE(keys.insert(m.key).second) << "duplicate key";
        auto text = localized(m.read());
        EXPECT_FALSE(text.empty());
        // A lookup that finds nothing answers with the key, so a text equal to its key means the
        // English catalog lacks the entry.
        EXPECT_NE(text, m.key);
    }
    EXPECT_EQ(localized(Localizable::appCloseButtonTitle()), "Close");
    EXPECT_EQ(localized(Localizable::notificationSoundPickerSoundPianoSuccess()), "Piano Success");
}

TEST(Localizable, CatalogFallsBackToEnglishAndThenToTheKey) {
    struct Case {
        const char* name;
        std::filesystem::path directory;
        std::vector<std::string> languages;
        std::string expected;
    };
    // An existing directory without any catalog in it, so even the English fallback has nothing to
    // load.
    auto empty = velmora::test::makeTempDir("no-catalogs");
    const Case cases[] = {
        {"language without a catalog falls back to English", buildLocaleDir(), {"xx_YY", "xx", "en"}, "Tip Jar"},
        {"no catalog at all yields the key", empty, {"en"}, "tip_jar.title"},
        {"no languages yields the key", buildLocaleDir(), {}, "tip_jar.title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalizedTextCatalog catalog(c.directory, c.languages);
        EXPECT_EQ(catalog.lookup("tip_jar.title"), c.expected);
        EXPECT_EQ(catalog.lookup("no_such.key"), "no_such.key");
    }
}

TEST(Localizable, PreferredLanguagesEndInEnglishAndSkipTheCLocale) {
    const char* saved = getenv("LANGUAGE");
    // Copied because the setenv below may invalidate what getenv returned; afterwards the old
    // pointer only tells whether the variable was set.
    std::string savedValue = saved ? saved : "";
    setenv("LANGUAGE", "de_DE:fr", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    auto languages = LocalizedTextCatalog::preferredLanguages();
    unsetenv("LC_ALL");
    if (saved) setenv("LANGUAGE", savedValue.c_str(), 1);
    else unsetenv("LANGUAGE");
    // ASSERT rather than EXPECT: front() and back() on an empty vector are undefined.
    ASSERT_FALSE(languages.empty());
    EXPECT_EQ(languages.front(), "de_DE");
    EXPECT_EQ(languages.back(), "en");
    for (const auto& l : languages) EXPECT_NE(l, "C");
}

TEST(Localizable, DamagedCatalogIsIgnored) {
    auto dir = velmora::test::makeTempDir("damaged-locale");
    // A valid magic number with offsets pointing far past the end of the file.
    std::string bytes("\xde\x12\x04\x95\0\0\0\0\x05\0\0\0\xff\xff\0\0\xff\xff\0\0", 20);
    // The explicit length of 20 above keeps the zero bytes; without it the string would end at the
    // first one, after four bytes.
    velmora::test::writeFile(dir / "en/LC_MESSAGES/velmora.mo", bytes);
    LocalizedTextCatalog catalog(dir, {"en"});
    EXPECT_TRUE(catalog.loadedLanguages().empty());
    EXPECT_EQ(catalog.lookup("app.ok_button_title"), "app.ok_button_title");
}

TEST(Localizable, FirstReadsFromManyThreadsGetTheOneStoredValue) {
    // Sized before the threads start, so the vector never reallocates and each thread writes a
    // slot of its own without a lock. The index is captured by value because the loop goes on
    // changing it.
    std::vector<const Localizable*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &Localizable::widgetSelectScript(); });
    for (auto& t : threads) t.join();
    // Compares addresses, not contents: racing first calls must all get a reference to the same
    // object.
    for (auto* p : seen) EXPECT_EQ(p, seen.front());
    EXPECT_EQ(localized(*seen.front()), "Edit the widget to choose a script to run.");
}

// Whatever cannot be rendered stays in the text as written instead of failing. With the one
// argument "x", "%@ was deprecated in %@." fills its first conversion and keeps the second. An
// argument of the other kind is still printed, so 14 for "%@" gives "14".
TEST(LocalizedFormat, RendersArgumentsAndSurvivesBadFormats) {
    struct Case {
        const char* name;
        const char* format;
        std::vector<FormatArgument> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"text", "Open %@", {std::string("Foo")}, "Open Foo"},
        {"two texts in order", "%@ and %@", {std::string("a"), std::string("b")}, "a and b"},
        {"positional", "%2$@ before %1$@", {std::string("a"), std::string("b")}, "b before a"},
        {"whole numbers without grouping", "Build %ld of %lld", {std::int64_t(12345), std::int64_t(-7)},
         "Build 12345 of -7"},
        {"percent sign", "100%% %@", {std::string("done")}, "100% done"},
        {"too few arguments keeps the conversion", "%@ was deprecated in %@.", {std::string("x")},
         "x was deprecated in %@."},
        {"no arguments at all", "%@ %d %ld %s", {}, "%@ %d %ld %s"},
        {"position past the end", "%3$@", {std::string("a")}, "%3$@"},
        {"number for a text conversion", "%@ pt", {std::int64_t(14)}, "14 pt"},
        {"text for a number conversion", "%d items", {std::string("many")}, "many items"},
        {"unsupported conversion is kept", "%f and %n", {std::int64_t(1)}, "%f and %n"},
        {"dangling percent", "50%", {}, "50%"},
        {"hex", "%x", {std::int64_t(255)}, "ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderFormat(c.format, c.arguments), c.expected);
    }
    EXPECT_EQ(localizedFormat(Localizable::scriptListRunScriptKeyCommandTitleFormat(), {std::string("Hello")}),
              "Run Hello");
    // The format has two conversions but gets one argument, so the second "%ld" stays.
    EXPECT_EQ(localizedFormat(Localizable::macUpdateAvailableAlertMessageFormat(), {std::int64_t(10234)}),
              "Build 10234 is available. You are running build %ld.");
    // A Localizable made from text the catalog lacks yields that text, and localized() leaves its
    // conversions alone.
    EXPECT_EQ(localized(Localizable("any text %@")), "any text %@");
}

TEST(LocalizedFormat, EveryFormatTextTakesTextOrNumberArgumentsOnly) {
    // Each English format must render with its callers' arguments without leftovers: the
    // only percent signs left are those the format writes as "%%". (A text that is no
    // format, one a link's error reads as it is, may hold a percent sign of its own.)
    for (const auto& m : kMembers) {
        const std::string name = m.name;
        // The length is checked first because size() - 6 would wrap around for a shorter name.
        if (name.size() < 6 || name.compare(name.size() - 6, 6, "Format") != 0) continue;
        std::string text = localized(m.read());
        if (text.find('%') == std::string::npos) continue;
        SCOPED_TRACE(m.name);
        // Four numbers stand in for the real arguments, as a text conversion takes a number too. A
        // format with more than four conversions would keep a percent sign and fail here, so raise
        // the count along with it.
        std::vector<FormatArgument> args(4, std::int64_t(1));
        auto rendered = renderFormat(text, args);
        std::size_t written = 0;
        // Steps over both characters of a pair, so "%%%%" counts as two. As an example, "100%% %@"
        // renders to "100% 1": one pair written, one sign left.
        for (auto at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 2)) ++written;
        EXPECT_EQ(std::size_t(std::count(rendered.begin(), rendered.end(), '%')), written) << rendered;
    }
}

TEST(ScriptIconGlyphCategoryTitle, ComesFromTheCategorysText) {
    EXPECT_EQ(ScriptIconGlyphCategory::fromRawValue("date-time")->title(),
              localized(Localizable::scriptIconPickerGlyphCategoryTitleDateTime()));
    EXPECT_EQ(ScriptIconGlyphCategory::fromRawValue("payments-shopping")->title(), "Payments & Shopping");
    EXPECT_EQ(ScriptIconGlyphCategory::fromRawValue("audio-video")->title(), "Audio & Video");
    std::set<std::string> titles;
    for (auto c : ScriptIconGlyphCategory::allCases()) titles.insert(c.title());
    // A set drops repeats, so 42 means that many distinct titles; two categories sharing a title
    // would lower it. Adding or removing a category changes this number.
    EXPECT_EQ(titles.size(), 42u);
}

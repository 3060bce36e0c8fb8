/*
 * Exercises VoiceShortcutCenter on real JSON files in temporary folders: phrase lookup, edits,
 * donations, suggestions, damaged stores and several writers at once. The file is the only state
 * that centers on the same path share, so a test can damage it or let another process write it,
 * and the next call on a center is expected to see that. A refusal arrives as
 * VoiceShortcutCenterError, and the tests for damage and length compare its text word for word.
 * Recovery is a separate call, which takes the list the caller read while the store was still
 * good.
 */
#include "platform/VoiceShortcutCenter.h"

#include "VelmoraKit/storage/StoreWriters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::platform;

namespace {

// Nothing writes the file before the center is built, so a test that starts here also relies on a
// missing store being read as an empty one.
VoiceShortcutCenter freshCenter() { return VoiceShortcutCenter(velmora::test::makeTempDir("voice") / "VoiceShortcuts.json"); }

// An intent without arguments; the file name alone tells the shortcuts apart in the checks.
ShortcutIntent runs(const std::string& fileName) { return {fileName, {}}; }

}  // namespace

// "é" composed (U+00E9) and decomposed (e + U+0301) are one phrase.
TEST(VoiceShortcutCenter, FindsAShortcutByItsPhraseAsSaid) {
    auto center = freshCenter();
    center.addVoiceShortcut("Water the plants", runs("Plants"));
    // Stored composed, so in UTF-8 the accent is the bytes C3 A9, while the decomposed rows below
    // say 65 CC 81. Comparing bytes, even with case ignored, would miss them; both sides have to
    // be brought to one form first.
    center.addVoiceShortcut("Caf\u00E9 order", runs("Coffee"));
    center.addVoiceShortcut("Check the weather", runs("Weather"));
    struct Case {
        const char* name;
        std::string said;
        std::optional<std::string> runs;
    } cases[] = {
        {"exact", "Water the plants", "Plants"},
        {"other case", "WATER THE PLANTS", "Plants"},
        {"white space at the ends", "  water the plants\n", "Plants"},
        {"decomposed accent", "Cafe\u0301 order", "Coffee"},
        {"decomposed accent, other case", "CAFE\u0301 ORDER", "Coffee"},
        {"second script", "check the weather", "Weather"},
        {"not found", "water the garden", std::nullopt},
        {"accent dropped is another phrase", "Cafe order", std::nullopt},
        {"empty", "", std::nullopt},
        {"invalid UTF-8", "Water the plants\xFF", std::nullopt},
    };
    // The empty and the malformed phrase must come back as no match. The byte FF never occurs in
    // valid UTF-8, and an exception from the lookup would end the test at that row instead of
    // giving the empty result the table asks for.
    for (const auto& c : cases) {
        auto found = center.voiceShortcutForPhrase(c.said);
        // Comparing optionals makes a wrong hit and a missing one fail alike, and the intent is
        // not touched when nothing was found.
        EXPECT_EQ(found ? std::optional(found->intent.fileName) : std::nullopt, c.runs) << c.name;
    }
}

// Phrases that differ in case only come from a file written elsewhere (adding refuses
// them); the exact one wins over the earlier case-insensitive one.
TEST(VoiceShortcutCenter, AnExactPhraseWinsOverOneInAnotherCase) {
    const auto dir = velmora::test::makeTempDir("voice");
    // Neither intent has an "arguments" key and the store has no "donations", so this also needs a
    // reader that takes both as optional.
    velmora::test::writeFile(dir / "VoiceShortcuts.json", R"({"voiceShortcuts":[
        {"identifier":"A","phrase":"Lights On","intent":{"fileName":"Lights"}},
        {"identifier":"B","phrase":"lights on","intent":{"fileName":"Lamp"}}]})");
    VoiceShortcutCenter center(dir / "VoiceShortcuts.json");
    // "Lights On" stands first and matches when case is ignored, so a single pass that stopped at
    // the first such match would answer Lights here.
    EXPECT_EQ(center.voiceShortcutForPhrase("lights on")->intent.fileName, "Lamp");
    EXPECT_EQ(center.voiceShortcutForPhrase("Lights On")->intent.fileName, "Lights");
    // Neither phrase is equal to this one, so the lookup falls back to ignoring case and takes
    // entry A.
    EXPECT_EQ(center.voiceShortcutForPhrase("LIGHTS ON")->intent.fileName, "Lights") << "the first in list order";
}

TEST(VoiceShortcutCenter, AddingUpdatingAndDeletingKeepPhrasesDistinct) {
    auto center = freshCenter();
    ShortcutIntent withArguments{"Plants", {{"room", "kitchen"}, {"dry", std::nullopt}}};
    // The spaces at both ends are trimmed before the phrase is stored, and the returned shortcut
    // carries the trimmed text. Callers should go on with the returned value, not with what they
    // passed in.
    auto added = center.addVoiceShortcut("  Water the plants ", withArguments);
    EXPECT_EQ(added.invocationPhrase, "Water the plants");
    EXPECT_EQ(added.identifier.size(), 36u);
    // The store must give back the same shortcut, in which "dry" has no value; reading it back as
    // an empty text would make the two unequal.
    EXPECT_EQ(center.allVoiceShortcuts(), std::vector<VoiceShortcut>{added}) << "arguments, with an absent value, survive";

    // Uniqueness ignores case, in line with the lookup: a second phrase that differs only in case
    // would make the spoken one ambiguous.
    EXPECT_THROW(center.addVoiceShortcut("WATER THE PLANTS", runs("Other")), VoiceShortcutCenterError);
    // Trimming leaves nothing of this phrase, so it is refused as if it were empty.
    EXPECT_THROW(center.addVoiceShortcut(" \t", runs("Other")), VoiceShortcutCenterError);
    auto other = center.addVoiceShortcut("Feed the cat", runs("Cat"));
    // An update is checked against the other shortcuts. These words belong to the first shortcut,
    // so the second may not take them.
    EXPECT_THROW(center.updateVoiceShortcut(other.identifier, "water the plants", runs("Cat")), VoiceShortcutCenterError);

    // The same words are accepted here because the only shortcut they collide with is the one
    // being updated.
    auto renamed = center.updateVoiceShortcut(added.identifier, "water THE plants", runs("Plants"));
    EXPECT_EQ(renamed.identifier, added.identifier) << "a shortcut may change the case of its own phrase";
    // An update replaces the whole intent. The two arguments given when the shortcut was added are
    // gone, not merged with the new, empty set.
    EXPECT_EQ(center.voiceShortcut(added.identifier)->intent.arguments.size(), 0u);

    center.deleteVoiceShortcut(added.identifier);
    // Deleting an identifier the store does not hold is no error and changes nothing, unlike
    // updating one, which throws below.
    center.deleteVoiceShortcut("unknown");
    EXPECT_EQ(center.allVoiceShortcuts(), std::vector<VoiceShortcut>{other});
    EXPECT_THROW(center.updateVoiceShortcut(added.identifier, "again", runs("Plants")), VoiceShortcutCenterError);
}

TEST(VoiceShortcutCenter, DonationsAreOnePerIdentifierAndSuggestionsReplaceEachOther) {
    auto center = freshCenter();
    center.donate({"run-script-interaction-7", runs("Seven"), 100});
    center.donate({"run-script-interaction-8", runs("Eight"), 200});
    // The same identifier again, with a later time: this takes the place of the first donation
    // instead of adding a third.
    center.donate({"run-script-interaction-7", runs("Seven"), 300});
    auto donations = center.donations();
    ASSERT_EQ(donations.size(), 2u);
    // The renewed donation moves to the end, giving 8 at 200 and then 7 at 300. Had it been
    // updated where it stood, index 1 would still hold number 8.
    EXPECT_EQ(donations[1], (DonatedInteraction{"run-script-interaction-7", runs("Seven"), 300}));
    center.deleteDonations({"run-script-interaction-7"});
    EXPECT_EQ(center.donations(), (std::vector<DonatedInteraction>{{"run-script-interaction-8", runs("Eight"), 200}}));

    center.setShortcutSuggestions({runs("B"), runs("A")});
    // B before A shows that the order given is kept and not sorted.
    EXPECT_EQ(center.shortcutSuggestions(), (std::vector<ShortcutIntent>{runs("B"), runs("A")}));
    // Setting replaces the whole list, so an empty one is the way to clear the suggestions.
    center.setShortcutSuggestions({});
    EXPECT_TRUE(center.shortcutSuggestions().empty());
}

// A change from anywhere but the app's recovery (a donation, the suggestions, a shortcut
// added) refuses, naming the file and why, and leaves the file to the byte: the app's
// list, when it next reads the store, keeps it aside and tells the user.
TEST(VoiceShortcutCenter, AnUnreadableStoreRefusesEveryChangeAndIsLeftAsItIs) {
    // Three depths of damage: text that is not JSON, JSON whose list is a number, and a proper
    // list with an entry whose intent is text. Entries are counted from 1 in the message, so the
    // only entry is "entry 1".
    const std::pair<std::string, std::string> stores[] = {
        {"{not json", "it holds no voice shortcut store"},
        {R"({"voiceShortcuts": 5})", "its \"voiceShortcuts\" are no list"},
        {R"({"voiceShortcuts": [{"identifier":"C","phrase":"Cat","intent":"Cat"}]})",
         "entry 1 of its \"voiceShortcuts\" does not read"},
    };
    for (const auto& [damaged, problem] : stores) {
        SCOPED_TRACE(damaged);
        const auto dir = velmora::test::makeTempDir("voice");
        const auto url = dir / "VoiceShortcuts.json";
        velmora::test::writeFile(url, damaged);
        VoiceShortcutCenter center(url);
        // Each call that changes the store is listed. "ID" is in none of these stores, yet update
        // and delete must fail because the file does not read, not because the identifier is
        // unknown, and delete must not pass silently as it does on a good store.
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            {"add", [&] { center.addVoiceShortcut("Hello", runs("Hello")); }},
            {"update", [&] { center.updateVoiceShortcut("ID", "Hello", runs("Hello")); }},
            {"delete", [&] { center.deleteVoiceShortcut("ID"); }},
            {"donate", [&] { center.donate({"run-script-interaction-1", runs("Hello"), 1}); }},
            {"delete donations", [&] { center.deleteDonations({"run-script-interaction-1"}); }},
            {"suggest", [&] { center.setShortcutSuggestions({runs("Hello")}); }},
        };
        // The six changes run one after another on the same file, so each must leave it untouched
        // for the next to meet the same damage. That is why the bytes are compared after every
        // call and not once at the end.
        for (const auto& [name, change] : changes) {
            try {
                change();
                // Reached only when the change returned normally. An exception of another type is
                // not caught below and fails the test as well.
                ADD_FAILURE() << name << ": changed an unreadable store";
            } catch (const VoiceShortcutCenterError& error) {
                EXPECT_EQ(std::string(error.what()), "The voice shortcuts in " + url.string() + " could not be read: " + problem +
                                                         ". Nothing was changed; the file is left as it is for the app to keep aside.")
                    << name;
            }
            EXPECT_EQ(velmora::test::readFile(url), damaged) << name;
            // Refusing must not start the recovery either, so no copy may appear beside the store.
            EXPECT_FALSE(std::filesystem::exists(dir / "VoiceShortcuts.json.unreadable")) << name;
        }
    }
}

// A store that cannot be read is no empty list: every reader is told which file and why.
// The app then writes what still reads and the list it read before in its place, keeping
// the store aside. Valid JSON of another shape, and a store with one entry that does not
// read, were read as a store without them, and the next change erased them for good.
TEST(VoiceShortcutCenter, AStoreThatCannotBeReadIsReportedAndReplacedByTheListReadBefore) {
    const auto dir = velmora::test::makeTempDir("voice");
    const auto url = dir / "VoiceShortcuts.json";
    VoiceShortcutCenter center(url);
    center.addVoiceShortcut("Hello", runs("Hello"));
    // Taken while the store still reads. This is the list a caller has in hand when a later read
    // fails, and it is what the recovery is given below.
    const auto readBefore = center.allVoiceShortcuts();
    const std::string bye = R"({"identifier":"B","phrase":"Bye","intent":{"fileName":"Bye","arguments":[]}})";
    // The order expected after recovery: entries that could still be read from the damaged file
    // come first, followed by the list read before, so Bye and then Hello.
    auto withBye = std::vector<VoiceShortcut>{{"B", "Bye", runs("Bye")}};
    withBye.insert(withBye.end(), readBefore.begin(), readBefore.end());
    // The text in problem is the end of the message, and after is the list that must stand once
    // the store has been replaced. A row whose file still holds the readable Bye entry expects
    // withBye; the others fall back to readBefore.
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string problem;
        std::vector<VoiceShortcut> after;
    } cases[] = {
        {"a list that is none", [&] { velmora::test::writeFile(url, R"({"voiceShortcuts": 5})"); },
         "its \"voiceShortcuts\" are no list.", readBefore},
        {"donations that are none", [&] { velmora::test::writeFile(url, R"({"voiceShortcuts": [], "donations": {}})"); },
         "its \"donations\" are no list.", readBefore},
        {"an intent that is text",
         [&] { velmora::test::writeFile(url, R"({"voiceShortcuts": [)" + bye + R"(, {"identifier":"C","phrase":"Cat","intent":"Cat"}]})"); },
         "entry 2 of its \"voiceShortcuts\" does not read.", withBye},
        {"an argument that is a number",
         [&] {
             // The damage is in the donations, but it makes the whole store unreadable. The
             // shortcut list beside it is intact, so Bye must survive the recovery.
             velmora::test::writeFile(url, R"({"voiceShortcuts": [)" + bye +
                                               R"(], "donations": [{"identifier":"d","intent":{"fileName":"x","arguments":[{"key":"k","value":1}]}}]})");
         },
         "entry 1 of its \"donations\" does not read.", withBye},
        {"past the bound",
         [&] {
             velmora::test::writeFile(url, "{\"voiceShortcuts\": [");
             // Grows the file to 16777217 bytes, one more than 16 MiB, with zeros after the
             // opening text. That content is not JSON either, so the expected message also shows
             // that the size is judged before the content.
             std::filesystem::resize_file(url, (std::size_t(16) << 20) + 1);  // sparse
         },
         "it is larger than 16 MiB.", readBefore},
        {"no store", [&] { velmora::test::writeFile(url, "[1, 2"); }, "it holds no voice shortcut store.", readBefore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one center and one file, so each damage overwrites the store that the
        // previous row's recovery wrote.
        c.damage();
        // Each reader has to report the damage. An empty list or a plain "not found" would look to
        // the caller like a store without shortcuts.
        for (const auto& read : std::vector<std::function<void()>>{[&] { center.allVoiceShortcuts(); },
                                                                    [&] { center.voiceShortcutForPhrase("Hello"); },
                                                                    [&] { center.donations(); }}) {
            try {
                read();
                ADD_FAILURE() << "read as a store";
            } catch (const VoiceShortcutCenterError& error) {
                EXPECT_EQ(std::string(error.what()), "The voice shortcuts in " + url.string() + " could not be read: " + c.problem);
            }
        }
        // Measured before the recovery, because afterwards this path holds the new store. The
        // damaged one must turn up with the same size under the returned path.
        const auto damaged = std::filesystem::file_size(url);
        auto keptAs = center.replaceUnreadableStore(readBefore);
        ASSERT_TRUE(keptAs);
        EXPECT_EQ(std::filesystem::file_size(*keptAs), damaged);
        EXPECT_EQ(center.allVoiceShortcuts(), c.after);
        // A store that reads is left as it is.
        EXPECT_FALSE(center.replaceUnreadableStore({}));
        // The call above passed an empty list, so had it acted on a readable store, the shortcuts
        // would be gone here.
        EXPECT_EQ(center.allVoiceShortcuts(), c.after);
    }
}

// A phrase past the limit is refused, with the limit, never cut to fit.
TEST(VoiceShortcutCenter, APhraseLongerThanTheLimitIsRefused) {
    auto center = freshCenter();
    // The limit itself is allowed: 1000 characters are stored whole and 1001 are refused. With
    // plain ASCII letters, characters and bytes are equal in number, so these checks do not tell
    // which of the two is counted.
    const std::string limit(VoiceShortcutCenter::maximumPhraseLength, 'a');
    EXPECT_EQ(center.addVoiceShortcut(limit, runs("A")).invocationPhrase, limit);
    auto added = center.addVoiceShortcut("short", runs("B"));
    for (const std::string& phrase : {std::string(100000, 'b'), std::string(VoiceShortcutCenter::maximumPhraseLength + 1, 'c')}) {
        try {
            center.updateVoiceShortcut(added.identifier, phrase, runs("B"));
            ADD_FAILURE() << "a phrase of " << phrase.size() << " characters was taken";
        } catch (const VoiceShortcutCenterError& error) {
            EXPECT_EQ(std::string(error.what()), "The phrase is longer than 1000 characters, the most a phrase may have.");
        }
    }
    // Both refused updates must leave the stored phrase as it was, not cut to the limit and not
    // emptied.
    EXPECT_EQ(center.voiceShortcut(added.identifier)->invocationPhrase, "short");
}

TEST(VoiceShortcutCenter, TwoProcessesWritingAtOnceLoseNothing) {
    const auto url = velmora::test::makeTempDir("voice") / "VoiceShortcuts.json";
    constexpr int perProcess = 30;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // The child inherits the whole test program. It must leave through _exit below, or it
        // would go on to run the remaining tests and flush output buffers copied from the parent.
        pid_t pid = ::fork();
        if (pid == 0) {
            int status = 0;
            try {
                VoiceShortcutCenter center(url);
                for (int i = 0; i < perProcess; ++i) {
                    const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
                    center.addVoiceShortcut("phrase " + name, runs(name));
                    // Shortcuts and donations share one file, so two kinds of change from two
                    // processes interleave on it. A writer that saved a copy read before the
                    // other's change would drop that change.
                    center.donate({"donation-" + name, runs(name), double(i)});
                }
            } catch (...) {
                // No exception may leave the child's branch, since it would unwind into the test
                // framework of the copied process. It becomes an exit status that the parent
                // checks.
                status = 1;
            }
            ::_exit(status);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Opened only after both children were waited for. Two children with 30 rounds each must leave
    // 60 shortcuts and 60 donations, so a single lost write shows in the count.
    VoiceShortcutCenter center(url);
    EXPECT_EQ(center.allVoiceShortcuts().size(), size_t(2 * perProcess));
    EXPECT_EQ(center.donations().size(), size_t(2 * perProcess));
    EXPECT_EQ(center.voiceShortcutForPhrase("PHRASE P1-29")->intent.fileName, "p1-29");
}

TEST(VoiceShortcutCenter, ManyWritersAtOnceAndWritersKilledWhileTheyWriteLoseNoShortcut) {
    const auto url = velmora::test::makeTempDir("voice") / "VoiceShortcuts.json";
    // Every writer builds its own center for its one add, so the writers meet only in the file.
    const auto reports = velmora::test::addTogether(
        24, [&](int writer) { VoiceShortcutCenter(url).addVoiceShortcut("together " + std::to_string(writer), runs("T")); });
    for (const auto& report : reports) EXPECT_EQ(report, "added");
    const auto added = velmora::test::addUntilKilled(6, 2, [&](int writer, int n) {
        VoiceShortcutCenter(url).addVoiceShortcut("killed " + std::to_string(writer) + "." + std::to_string(n), runs("K"));
    });
    // With no entry reported as added, the last loop would have nothing to check and the test
    // would pass without proof.
    ASSERT_FALSE(added.empty());
    VoiceShortcutCenter center(url);
    // The phrases of the first round must also outlast the second, in which writers are killed on
    // the same file.
    for (int writer = 0; writer < 24; ++writer)
        EXPECT_TRUE(center.voiceShortcutForPhrase("together " + std::to_string(writer))) << writer;
    for (const auto& [writer, n] : added)
        EXPECT_TRUE(center.voiceShortcutForPhrase("killed " + std::to_string(writer) + "." + std::to_string(n)))
            << writer << "." << n;
}

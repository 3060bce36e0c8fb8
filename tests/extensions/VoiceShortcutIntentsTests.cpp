// `velmora-intents` running a voice shortcut by the phrase a user says.

#include "ProcessRunner.h"

#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/VoiceShortcutCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {
using json = nlohmann::json;

// Checks the whole way from a spoken phrase to the answer. The tests prepare files on disk, the
// scripts in the scripts folder and the shortcuts in the store of VoiceShortcutCenter, and then
// start velmora-intents as a process of its own, which shares nothing else with them. This helper
// sends the phrase and returns the parsed answer, while result keeps the exit status and error
// output for the caller. The files must therefore be written before each call.
json say(const std::string& phrase, test::ProcessResult& result) {
    result = test::runTool("velmora-intents", {}, json{{"intent", "RunVoiceShortcut"}, {"phrase", phrase}}.dump());
    // Output that is not JSON gives a discarded value instead of an exception. It equals no
    // expected answer, so the check fails and can still print the error output.
    return json::parse(result.out, nullptr, false);
}

TEST(VoiceShortcutIntentsTest, APhraseRunsItsScriptWithItsArgumentsOrSaysItIsUnknown) {
    auto folder = ScriptDocumentLocator::preferredDirectoryURL();
    test::writeFile(folder / "Plants.js", "Speech.speak('watered the ' + args.siriShortcutArguments.room)");
    // Counts the argument keys, so "fed 0" shows that a shortcut without arguments still hands the
    // script an object.
    test::writeFile(folder / "Cat.js", "Speech.speak('fed ' + Object.keys(args.siriShortcutArguments).length)");
    platform::VoiceShortcutCenter center;
    // Clears shortcuts left in the store, so that only the two phrases added here can match.
    for (const auto& shortcut : center.allVoiceShortcuts()) center.deleteVoiceShortcut(shortcut.identifier);
    center.addVoiceShortcut("Water the pl\u00E4nts", {"Plants", {{"room", "kitchen"}}});
    center.addVoiceShortcut("Feed the cat", {"Cat", {}});

    // The second case needs both foldings: its A and U+0308 are two code points where the stored
    // phrase has the single U+00E4, and its letters are capitals. Code 100 goes with exit status
    // 0, code 101 with 1.
    struct Case {
        const char* name;
        std::string phrase;
        json response;
        int exitStatus;
    } cases[] = {
        {"as stored", "Water the pl\u00E4nts", {{"code", 100}, {"answer", "watered the kitchen"}}, 0},
        {"decomposed and in other case", "WATER THE PLA\u0308NTS", {{"code", 100}, {"answer", "watered the kitchen"}}, 0},
        {"the other script", "feed the cat", {{"code", 100}, {"answer", "fed 0"}}, 0},
        {"unknown phrase", "water the garden",
         {{"code", 101}, {"errorMessage", "No voice shortcut has the phrase \u201Cwater the garden\u201D."}}, 1},
    };
    for (const auto& c : cases) {
        test::ProcessResult result;
        EXPECT_EQ(say(c.phrase, result), c.response) << c.name << ": " << result.err;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.name;
    }

    // A shortcut whose script is gone answers as a run of a missing script does.
    center.addVoiceShortcut("Old trick", {"Gone", {}});
    test::ProcessResult result;
    // The expected answer is taken from a direct run, so the test ties the two answers together
    // without fixing their wording.
    auto direct = test::runTool("velmora-intents", {}, R"({"intent": "RunScriptWithArgumentsIntent", "fileName": "Gone"})");
    EXPECT_EQ(say("old trick", result), json::parse(direct.out));
    EXPECT_EQ(result.exitStatus, 1);
}

// A store that cannot be read is not "no shortcut has the phrase": the answer says the
// store could not be read, which file and why. JSON of another shape (a key spelt
// otherwise, a key of another store) was read as a store without shortcuts, and the
// next change wrote them away.
TEST(VoiceShortcutIntentsTest, AStoreThatCannotBeReadIsSaidSo) {
    platform::VoiceShortcutCenter center;
    // A sound entry, so the second store below is wrong only in the capital V of its key.
    const std::string cat = R"({"identifier":"C","phrase":"Feed the cat","intent":{"fileName":"Cat","arguments":[]}})";
    // Each store is paired with the end of its message. Entries are counted from 1, so the bad one
    // at index 0 is "entry 1".
    const std::pair<std::string, std::string> stores[] = {
        {"{\"voiceShortcuts\": [", "it holds no voice shortcut store"},
        {R"({"VoiceShortcuts": [)" + cat + "]}", R"(it holds "VoiceShortcuts", which it does not know)"},
        {R"({"pending": 5})", R"(it holds "pending", which it does not know)"},
        {R"({"voiceShortcuts": [{"identifier":"C","Phrase":"Feed the cat","intent":{"fileName":"Cat"}}]})",
         R"(entry 1 of its "voiceShortcuts" does not read)"},
    };
    for (const auto& [store, problem] : stores) {
        SCOPED_TRACE(store);
        test::writeFile(center.storeURL(), store);
        test::ProcessResult result;
        EXPECT_EQ(say("feed the cat", result),
                  (json{{"code", 101},
                        {"errorMessage",
                         "The voice shortcuts in " + center.storeURL().string() + " could not be read: " + problem + "."}}))
            << result.err;
        EXPECT_EQ(result.exitStatus, 1);
        // The run must leave the file byte for byte as it was.
        EXPECT_EQ(test::readFile(center.storeURL()), store) << "left for the app to keep aside";
    }
    // Removed so that later tests do not meet the unreadable store.
    std::filesystem::remove(center.storeURL());
}

TEST(VoiceShortcutIntentsTest, ARequestWithoutAPhraseIsNoIntentAndHelpListsIt) {
    // Exit status 2 with nothing on standard output sets a malformed request apart from an intent
    // that ran and failed, which answers in JSON and exits with 1.
    auto refused = test::runTool("velmora-intents", {}, R"({"intent": "RunVoiceShortcut"})");
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "velmora-intents: RunVoiceShortcut needs a \"phrase\".\n");

    auto help = test::runTool("velmora-intents", {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find(R"({"intent": "RunVoiceShortcut", "phrase": TEXT})"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace velmora

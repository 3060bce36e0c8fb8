// The intents the usage text lists are the ones the reader accepts, and each member it
// lists is one the reader reads: a member of the wrong kind is refused by its name.

#include "VelmoraKit/intents/IntentJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora::intents {
namespace {

TEST(IntentJSON, EveryListedIntentAndMemberIsRead) {
    ASSERT_FALSE(acceptedIntents().empty());
    for (const auto& accepted : acceptedIntents()) {
        SCOPED_TRACE(accepted.name);
        nlohmann::json intent = {{"intent", accepted.name}};
        // A voice shortcut is asked for by its phrase, which it cannot go without.
        const bool voice = accepted.name == "RunVoiceShortcut";
        if (voice) intent["phrase"] = "water the plants";
        auto request = requestFromJSON(intent.dump());
        if (voice)
            EXPECT_EQ(std::get<VoiceShortcutRequest>(request).phrase, "water the plants");
        else
            EXPECT_EQ(intentClassName(std::get<Intent>(request)), accepted.name);
        for (const auto& member : accepted.members) {
            SCOPED_TRACE(member.name);
            nlohmann::json wrong = intent;
            wrong[member.name] = 7;  // no member holds a number
            try {
                requestFromJSON(wrong.dump());
                ADD_FAILURE() << "a number was taken for " << member.holds;
            } catch (const IntentJSONError& error) {
                EXPECT_NE(std::string(error.what()).find("\"" + member.name + "\""), std::string::npos) << error.what();
            }
        }
    }
}

}  // namespace
}  // namespace velmora::intents

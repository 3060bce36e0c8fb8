// Activities as the search provider and the widget host hand them over (JSON), decoded
// into what the app does.

#include "Velmora/shell/model/ContinueUserActivityAction.h"
#include "VelmoraKit/intents/IntentJSON.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = ContinueUserActivityAction::Kind;

// Decoding has two steps that fail differently: text that is no usable activity makes fromJSON
// throw, while a readable activity that asks for nothing comes back as an empty optional. The
// tests keep the two apart with EXPECT_THROW and EXPECT_FALSE.
std::optional<ContinueUserActivityAction> decode(const std::string& json) {
    return ContinueUserActivityAction::from(UserActivity::fromJSON(json));
}

TEST(ContinueUserActivityAction, SearchResultsAreDecidedByTheirIdentifierAlone) {
    struct Case {
        const char* identifier;
        std::optional<std::int64_t> documentIdentifier;
    };
    // What follows "openscript-" has to be one whole number. "+12" reads as 12, but "-12" is
    // refused, and so are trailing text, no digits at all and a number too large for 64 bits.
    const std::vector<Case> cases = {
        {"openscript-12", 12},   {"openscript-+12", 12},  {"openscript--12", std::nullopt},
        {"openscript-12-3", std::nullopt}, {"openscript-x", std::nullopt}, {"script-12", std::nullopt},
        {"openscript-", std::nullopt},     {"openscript-99999999999999999999", std::nullopt},
    };
    // A run-script intent beside a bad identifier is not looked at.
    const std::string intent = R"("interaction": {"intent": {"intent": "RunScriptInlineIntent", "script": "1 + 1"}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto action = decode(std::string(R"({"userInfo": {"kCSSearchableItemActivityIdentifier": ")") + c.identifier +
                             "\"}, " + intent + "}");
        // An empty expectation means no action at all, although the intent beside the identifier
        // could run by itself. Falling back to that intent would make decode return an action here
        // and fail the row.
        if (!c.documentIdentifier) {
            EXPECT_FALSE(action);
            continue;
        }
        ASSERT_TRUE(action);
        EXPECT_EQ(action->kind, Kind::openScriptWithDocumentIdentifier);
        EXPECT_EQ(action->documentIdentifier, *c.documentIdentifier);
    }
}

TEST(ContinueUserActivityAction, RunScriptIntentsContinueInTheApp) {
    // An identifier that is not a text falls through to the intent.
    auto inline_ = decode(R"({"userInfo": {"kCSSearchableItemActivityIdentifier": 12},
        "interaction": {"intent": {"intent": "RunScriptInlineIntent", "script": "1 + 1", "texts": ["hi"]}}})");
    ASSERT_TRUE(inline_);
    EXPECT_EQ(inline_->kind, Kind::runScriptFromSiriShortcut);
    EXPECT_EQ(inline_->siri->source.kind, IntentScriptSource::Kind::code);
    EXPECT_EQ(inline_->siri->source.value, "1 + 1");
    EXPECT_EQ(inline_->siri->inputItems.size(), 1u);

    // With no userInfo the intent is read directly. "fileName" gives a source of kind file, where
    // "script" above gave one of kind code.
    auto byName = decode(R"({"interaction": {"intent": {"intent": "RunScriptIntent", "fileName": "Daily"}}})");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->siri->source.kind, IntentScriptSource::Kind::file);
    EXPECT_EQ(byName->siri->source.value, "Daily");

    EXPECT_FALSE(decode(R"({"interaction": {"intent": {"intent": "RunScriptIntent"}}})")) << "no script, no action";
}

TEST(ContinueUserActivityAction, WidgetTapsFollowTheInteractionChoice) {
    struct Case {
        const char* intent;
        std::optional<Kind> kind;
        std::string fileName = {};
        std::optional<std::string> parameter = std::nullopt;
        std::string url = {};
    };
    // The number picks the kind: 2 runs the script, 3 opens it, 4 opens the URL, and 0 and 1 ask
    // for nothing. Choice 4 needs a url and a scriptFile as well, yet its action carries the URL
    // alone and leaves fileName empty.
    const std::vector<Case> cases = {
        {R"("scriptFile": {"display": "A", "fileName": "A"}, "interactAction": 2)", Kind::runScriptFromWidget, "A"},
        {R"("scriptFile": {"display": "A", "fileName": "A"}, "interactAction": 3, "parameter": "p")",
         Kind::openScriptFromWidget, "A", "p"},
        {R"("scriptFile": {"display": "A", "fileName": "A"}, "interactAction": 4, "url": "https://example.com")",
         Kind::openURL, "", std::nullopt, "https://example.com"},
        {R"("scriptFile": {"display": "A", "fileName": "A"}, "interactAction": 4)", std::nullopt},
        {R"("scriptFile": {"display": "A", "fileName": "A"}, "interactAction": 1)", std::nullopt},
        {R"("scriptFile": {"display": "A", "fileName": "A"}, "interactAction": 0)", std::nullopt},
        {R"("interactAction": 4, "url": "https://example.com")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        auto action = decode(std::string(R"({"interaction": {"intent": {"intent": "RunScriptWidgetConfigurationIntent", )") +
                             c.intent + "}}}");
        // Once both sides agree on whether there is an action, the check below it covers both
        // optionals, so action and c.kind can each be dereferenced after it.
        ASSERT_EQ(action.has_value(), c.kind.has_value());
        if (!action) continue;
        EXPECT_EQ(action->kind, *c.kind);
        EXPECT_EQ(action->widget.fileName, c.fileName);
        EXPECT_EQ(action->widget.widgetParameter, c.parameter);
        EXPECT_EQ(action->url, c.url);
    }
}

TEST(ContinueUserActivityAction, PlainLaunchesAndBrokenFilesAskForNothing) {
    EXPECT_FALSE(decode("{}"));
    EXPECT_FALSE(decode(R"({"activityType": "app.velmora.Velmora.documentation"})"));
    EXPECT_THROW(UserActivity::fromJSON("[1, 2]"), std::runtime_error);
    EXPECT_THROW(UserActivity::fromJSON("\xff\xfe"), std::runtime_error);
    // Copying a value this deep overflowed the stack.
    const int levels = 100000;
    std::string deep = R"({"activityType": "x", "userInfo": )";
    for (int i = 0; i < levels; ++i) deep += R"({"a": )";
    // One brace closes each nested "a" and one more the outer object, 100001 in all. The text is
    // therefore well-formed JSON, and its depth is what gets it refused.
    deep += "1" + std::string(levels + 1, '}');
    EXPECT_THROW(UserActivity::fromJSON(deep), std::runtime_error);
}

// An activity file whose intent names its type with something other than a text is
// refused with the intent decoder's explanation, not a message of the JSON library.
TEST(ContinueUserActivityAction, AnIntentWithoutATextTypeIsExplained) {
    struct Case {
        const char* name;
        const char* message;
    };
    // The name is pasted into the JSON without quotes, so each row is a bare value: a number, an
    // array, an object or null. Null counts as a member that is not there and gets the other
    // message.
    const Case cases[] = {
        {"5", "\"intent\" must be a string."},
        {"[\"RunScriptWidgetConfigurationIntent\"]", "\"intent\" must be a string."},
        {"{}", "\"intent\" must be a string."},
        {"null", "The intent has no \"intent\" member naming its type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = std::string(R"({"interaction": {"intent": {"intent": )") + c.name + "}}}";
        try {
            UserActivity::fromJSON(json);
            ADD_FAILURE() << "accepted";
        } catch (const intents::IntentJSONError& error) {
            EXPECT_STREQ(error.what(), c.message);
        } catch (const std::exception& error) {
            // The handler for IntentJSONError has to stand before this one, which takes whatever
            // else is thrown, such as an error of the JSON library, and reports its text.
            ADD_FAILURE() << "unclear error: " << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora

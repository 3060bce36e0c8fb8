// The action editor's URL: taken apart into a base URL and query parameters, put
// together again on save, question marks typed or pasted into the base URL, and the
// reasons a URL is refused.

#include "Velmora/notifications/model/EditNotificationActionForm.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Failure = EditNotificationActionForm::SaveFailure;

TEST(EditNotificationActionForm, AnExistingURLIsTakenApartAndPutBackTogether) {
    // The URL is split at the question mark and the parameters are percent-decoded: My%20Script is
    // shown as "My Script". A parameter without an equals sign has no value, which is kept apart
    // from an empty one so that flag is written back bare.
    EditNotificationActionForm form(NotificationFormAction{"Run", "demo://run?name=My%20Script&flag", true});
    EXPECT_TRUE(form.isEditing());
    EXPECT_EQ(form.actionBaseURL(), "demo://run");
    EXPECT_EQ(form.queryParameters().pairs(), (std::vector<KeyValuePair>{{"name", "My Script"}, {"flag", std::nullopt}}));
    EXPECT_TRUE(form.isDestructive());
    EXPECT_TRUE(form.canSave());
    // The result is either the finished action or the reason for the refusal, so the alternative
    // has to be checked before it is read.
    const auto saved = form.save();
    ASSERT_TRUE(std::holds_alternative<NotificationFormAction>(saved));
    // Encoding on save undoes the decoding on opening, so an action that is opened and saved
    // untouched keeps its URL.
    EXPECT_EQ(std::get<NotificationFormAction>(saved), (NotificationFormAction{"Run", "demo://run?name=My%20Script&flag", true}));
}

TEST(EditNotificationActionForm, ANewActionNeedsATitleAndABaseURL) {
    EditNotificationActionForm form;
    EXPECT_FALSE(form.isEditing());
    EXPECT_FALSE(form.canSave());
    form.setTitle("Open");
    EXPECT_FALSE(form.canSave());
    form.setBaseURL("https://example.com");
    EXPECT_TRUE(form.canSave());
    // An emptied title counts the same as one never entered, so canSave can go back to false.
    form.setTitle("");
    EXPECT_FALSE(form.canSave());
}

TEST(EditNotificationActionForm, TheEditorsTitleAndWhatARefusedURLSays) {
    EXPECT_EQ(EditNotificationActionForm().screenTitle(), "Add Action");
    EXPECT_EQ(EditNotificationActionForm(NotificationFormAction{"T", "x://y", false}).screenTitle(), "Edit Action");
    // The alert depends on the failure alone, not on a form, which is why it can be asked for
    // without one.
    const auto invalid = EditNotificationActionForm::saveFailureAlert(Failure::invalidURL);
    const auto noScheme = EditNotificationActionForm::saveFailureAlert(Failure::missingURLScheme);
    EXPECT_EQ(invalid.title, "Invalid URL");
    EXPECT_EQ(noScheme.title, "Missing URL Scheme");
    EXPECT_FALSE(invalid.message.empty());
    EXPECT_NE(invalid.message, noScheme.message);
    EXPECT_FALSE(invalid.offersSystemSettings || noScheme.offersSystemSettings);
}

TEST(EditNotificationActionForm, ComposedURLs) {
    // The result holds the URL expected or the failure expected. Names and values are encoded one
    // by one: the value a&b=c becomes a%26b%3Dc, since a bare & or = would be read as a separator
    // when the URL is next taken apart. Without parameters the question mark is still written.
    struct Case {
        const char* name;
        std::string base;
        std::vector<KeyValuePair> parameters;
        std::variant<std::string, Failure> result;
    } cases[] = {
        {"no parameters leave an empty query", "https://example.com/a", {}, std::string("https://example.com/a?")},
        {"a parameter without a name is left out, one without a value is bare", "x://y",
         {{std::nullopt, "1"}, {"b", std::nullopt}, {"c", "a&b=c"}}, std::string("x://y?b&c=a%26b%3Dc")},
        {"a query typed into the base is dropped", "x://y?old=1", {{"new", "2"}}, std::string("x://y?new=2")},
        {"a space makes no URL", "x://my page", {}, Failure::invalidURL},
        {"a broken escape makes no URL", "x://a%zz", {}, Failure::invalidURL},
        {"no scheme", "notes/today", {}, Failure::missingURLScheme},
    };
    // The title is set but canSave is not asked: these refusals come from save itself, which
    // checks the composed URL.
    for (const auto& c : cases) {
        EditNotificationActionForm form;
        form.setTitle("T");
        form.setBaseURL(c.base);
        for (const auto& p : c.parameters) form.editQueryParameters(KeyValueEdit::add(p));
        const auto saved = form.save();
        // The kind of result in the row decides which alternative save must have returned. The
        // assertions stop the test on the wrong one, because std::get would throw.
        if (auto* url = std::get_if<std::string>(&c.result)) {
            ASSERT_TRUE(std::holds_alternative<NotificationFormAction>(saved)) << c.name;
            EXPECT_EQ(std::get<NotificationFormAction>(saved).url, *url) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<Failure>(saved)) << c.name;
            EXPECT_EQ(std::get<Failure>(saved), std::get<Failure>(c.result)) << c.name;
        }
    }
}

TEST(EditNotificationActionForm, QuestionMarksInTheBaseURL) {
    using Change = EditNotificationActionForm::BaseURLChange;
    // Three outcomes for inserted text: a lone question mark asks for a new parameter, a longer
    // text containing one is to be taken apart, and other text goes in as it is.
    EXPECT_EQ(EditNotificationActionForm::baseURLChange("?"), Change::addParameter);
    EXPECT_EQ(EditNotificationActionForm::baseURLChange("a?b"), Change::takeApartPaste);
    EXPECT_EQ(EditNotificationActionForm::baseURLChange("abc"), Change::allow);

    EditNotificationActionForm form;
    // The text before the question mark becomes the base URL and the rest is split at each &,
    // giving x=1, an empty piece, =2, y and z=a=b. The empty piece and the one without a name are
    // dropped, y gets no value, and z is split at its first equals sign, leaving a=b as the value.
    form.insertPastedURLText("demo://a?x=1&&=2&y&z=a=b");
    EXPECT_EQ(form.actionBaseURL(), "demo://a");
    EXPECT_EQ(form.queryParameters().pairs(),
              (std::vector<KeyValuePair>{{"x", "1"}, {"y", std::nullopt}, {"z", "a=b"}}));
    // Pasted again: the head goes to the end of the base URL, the pairs after the others.
    form.insertPastedURLText("/b?w=%20");
    EXPECT_EQ(form.actionBaseURL(), "demo://a/b");
    // Pasted values are kept as they were written: %20 stays %20, where opening an existing URL
    // would turn it into a space.
    EXPECT_EQ(form.queryParameters().pairs().back(), (KeyValuePair{"w", "%20"}));
}

TEST(EditNotificationActionForm, EditingParameters) {
    EditNotificationActionForm form(NotificationFormAction{"T", "x://y?a=1&b=2&c=3", false});
    // Indexes refer to the list as the previous edit left it: a, b, c becomes c, a, b by the move,
    // then c, b by the removal, and the update of index 1 turns b=2 into a B without a value.
    form.editQueryParameters(KeyValueEdit::move(2, 0));
    form.editQueryParameters(KeyValueEdit::remove(1));
    form.editQueryParameters(KeyValueEdit::update(1, {"B", std::nullopt}));
    EXPECT_EQ(form.queryParameters().pairs(), (std::vector<KeyValuePair>{{"c", "3"}, {"B", std::nullopt}}));
    // Moved parameters are composed in their new order.
    EXPECT_EQ(form.composedURL(), "x://y?c=3&B");
    // An action whose URL cannot be read opens with the title and flag only.
    EditNotificationActionForm broken(NotificationFormAction{"T", "not a url", true});
    // The base URL is missing, not empty, and the unreadable text is not carried over into it.
    EXPECT_EQ(broken.actionBaseURL(), std::nullopt);
    EXPECT_TRUE(broken.queryParameters().empty());
    EXPECT_EQ(broken.actionTitle(), "T");
    EXPECT_TRUE(broken.isDestructive());
}

}  // namespace
}  // namespace velmora

/*
 * Pins the exact strings that small value types hand to the platform and to other apps: accepted
 * type identifiers, notification sound names and files, and the links that run or open a script.
 * The checks are mostly tables of input and expected output, with no state shared between tests. A
 * changed spelling in these strings shows up here as a failure.
 */
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"
#include "VelmoraKit/core/ScriptInputItem.h"
#include "VelmoraKit/notifications/UserNotificationSound.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ActionExtensionInputTest, EachKindAcceptsOneTypeIdentifier) {
    struct Case { ActionExtensionInput input; const char* type; };
    const Case cases[] = {{ActionExtensionInput::plainText, "public.text"}, {ActionExtensionInput::image, "public.image"},
                          {ActionExtensionInput::url, "public.url"}, {ActionExtensionInput::fileURL, "public.file-url"}};
    // Comparing the whole vector also fails when an input accepts a second identifier.
    for (const auto& c : cases) EXPECT_EQ(acceptedUTIs(c.input), std::vector<std::string>{c.type});
}

TEST(UserNotificationSoundTest, RawValuesFilesAndPlatformSounds) {
    auto all = UserNotificationSound::allCases();
    // Stops here on a wrong count, since front() and back() need a filled list. The order is
    // pinned too: "none" first, "default" last.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.front().rawValue(), "none");
    EXPECT_EQ(all.back().rawValue(), "default");

    auto piano = UserNotificationSound::fromRawValue("piano_success");
    ASSERT_TRUE(piano);
    EXPECT_EQ(piano->fileName(), "piano_success.caf");
    // The key ends in "sucess" while the raw value has "success", so neither can be derived from
    // the other.
    EXPECT_EQ(piano->titleKey(), "notification_sound_picker.sound_piano_sucess");
    EXPECT_EQ(piano->title(), localized(Localizable::notificationSoundPickerSoundPianoSuccess()));
    EXPECT_NE(piano->title(), UserNotificationSound::fromRawValue("piano_error")->title());
    // Matching is exact: a capital letter, the key's spelling and an empty string each find
    // nothing.
    for (const char* wrong : {"Piano_success", "piano_sucess", ""}) EXPECT_FALSE(UserNotificationSound::fromRawValue(wrong)) << wrong;

    // Neither of these has a file, but they differ in the sound: "none" yields no sound object,
    // the default yields one marked as default. A sound with a file is named by that file.
    UserNotificationSound none(UserNotificationSound::Case::none), byDefault(UserNotificationSound::Case::defaultSound);
    EXPECT_FALSE(none.fileName());
    EXPECT_FALSE(none.notificationSound());
    EXPECT_FALSE(byDefault.fileName());
    ASSERT_TRUE(byDefault.notificationSound());
    EXPECT_TRUE(byDefault.notificationSound()->isDefault);
    EXPECT_EQ(UserNotificationSound::fromRawValue("alert")->notificationSound()->named, "alert.caf");
    EXPECT_EQ(UserNotificationCategory::scriptContent(), "app.velmora.Velmora.notificationWithScriptContent");
}

TEST(URLSchemeCreatorTest, RunLinksEncodeNamesForAQuery) {
    struct Case { const char* name; const char* url; };
    // Encoding works on the UTF-8 bytes without normalising them: a composed é gives %C3%A9, while
    // e with a combining accent stays "e" plus %CC%81. A slash is kept, but ? and # are encoded
    // because they would end the path.
    const Case cases[] = {
        {"My Script", "velmora:///run/My%20Script"},
        {"Caf\xC3\xA9", "velmora:///run/Caf%C3%A9"},
        {"Cafe\xCC\x81", "velmora:///run/Cafe%CC%81"},
        {"a/b?c", "velmora:///run/a/b%3Fc"},
        {"a?b", "velmora:///run/a%3Fb"},
        {"a#b", "velmora:///run/a%23b"},
        {"100%", "velmora:///run/100%25"},
        {"", "velmora:///run/"},
    };
    for (const auto& c : cases) EXPECT_EQ(URLSchemeCreator::urlForRunningScript(c.name), c.url) << c.name;
    // A name that is no UTF-8 goes in the query, where the router reads bytes.
    EXPECT_EQ(URLSchemeCreator::urlForRunningScript("bad\xFF?"), "velmora:///run?scriptName=bad%FF%3F");
    // The extra query text follows the name after an ampersand, so it has to arrive already
    // encoded as a query.
    EXPECT_EQ(URLSchemeCreator::urlForScript("open", "\xFF", "openSettings=true"), "velmora:///open?scriptName=%FF&openSettings=true");
    EXPECT_EQ(URLSchemeCreator::urlForRunningScriptFromActionExtension(-42), "velmora://action-extension/run?documentIdentifier=-42");
    EXPECT_EQ(URLSchemeCreator::urlForXCallbackCancel(), "velmora://x-callback-url/cancel");
}

}  // namespace
}  // namespace velmora

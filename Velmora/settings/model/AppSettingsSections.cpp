/*
 * Computes the settings screen's content from a plain state value, without touching widgets or
 * storage. The sections function walks a fixed layout, drops the rows that need a route but have
 * none in the state, and fills in what differs from row to row. The remaining functions supply the
 * titles, addresses and link targets that go with those rows. Nothing is kept between calls except
 * the constant address strings, so a changed setting shows up only when the sections are computed
 * again from a new state.
 */
#include "Velmora/settings/model/AppSettingsSections.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

namespace {

using Row = AppSettingsRow;

// The switch has no default, so a compiler that checks enum switches can point out a row added
// without a title; such a row would get the empty string at the end.
std::string titleOf(Row row) {
    switch (row) {
        case Row::documentation: return localized(Localizable::settingsDocumentationTitle());
        case Row::siriShortcuts: return localized(Localizable::settingsSiriShortcutsTitle());
        case Row::notifications: return localized(Localizable::settingsNotificationsTitle());
        case Row::quickActions: return localized(Localizable::settingsQuickActionsTitle());
        case Row::theme: return localized(Localizable::settingsThemeTitle());
        case Row::appIconStyle: return localized(Localizable::settingsAppIconStyleTitle());
        case Row::editorSettings: return localized(Localizable::editorSettingsTitle());
        case Row::syncScriptOrder: return localized(Localizable::settingsSyncScriptOrderTitle());
        case Row::fileBookmarks: return localized(Localizable::settingsFileBookmarksTitle());
        case Row::tipJar: return localized(Localizable::settingsTipJarTitle());
        case Row::supportEmail: return localized(Localizable::settingsSupportEmailTitle());
        case Row::onlineDocumentation: return localized(Localizable::settingsOnlineDocumentationTitle());
        case Row::forum: return localized(Localizable::settingsForumTitle());
        case Row::whatsNew: return localized(Localizable::settingsWhatsNewTitle());
        case Row::about: return localized(Localizable::settingsAboutTitle());
        case Row::privacyPolicy: return localized(Localizable::settingsPrivacyPolicyTitle());
        case Row::licenses: return localized(Localizable::settingsLicensesTitle());
    }
    return {};
}

}  // namespace

bool AppSettingsSections::needsRoute(AppSettingsRow row) {
    switch (row) {
        case Row::syncScriptOrder:
        case Row::supportEmail:
        case Row::onlineDocumentation:
        case Row::forum:
        case Row::privacyPolicy:
            return false;
        // A new row lands here unless it is listed above, so it stays hidden until the state lists
        // it as routed.
        default:
            return true;
    }
}

std::vector<AppSettingsSection> AppSettingsSections::sections(const AppSettingsState& state) {
    struct Layout {
        std::string header;
        std::vector<Row> rows;
        std::string footer;
    };
    // Built afresh on each call, so the headers and footers are looked up again every time. The
    // order here is the order on screen, and a row missing from this table is never shown,
    // whatever the state says.
    const std::vector<Layout> layout{
        {localized(Localizable::settingsGettingStartedSectionTitle()), {Row::documentation}, {}},
        {localized(Localizable::settingsRunScriptsSectionTitle()),
         {Row::siriShortcuts, Row::notifications, Row::quickActions},
         localized(Localizable::settingsRunScriptsSectionFooter())},
        {localized(Localizable::settingsAppearanceSectionTitle()),
         {Row::theme, Row::appIconStyle, Row::editorSettings, Row::syncScriptOrder},
         {}},
        {{}, {Row::fileBookmarks}, localized(Localizable::settingsFileBookmarksSectionFooter())},
        {{}, {Row::tipJar}, {}},
        {{}, {Row::supportEmail, Row::onlineDocumentation, Row::forum}, localized(Localizable::settingsContactSectionFooter())},
        {{}, {Row::whatsNew, Row::about, Row::privacyPolicy, Row::licenses}, {}},
    };
    std::vector<AppSettingsSection> sections;
    for (const auto& part : layout) {
        AppSettingsSection section{part.header, {}, part.footer};
        for (Row row : part.rows) {
            // With nothing routed, five rows in three sections remain: the sync switch, the three
            // contact rows and the privacy policy.
            if (needsRoute(row) && !state.routed.count(row)) continue;
            // The members not named here keep their defaults: no detail, a disclosure mark and
            // selectable. The switch below changes only the rows that differ.
            AppSettingsRowState shown{row, titleOf(row)};
            switch (row) {
                case Row::theme: shown.detail = themeTitle(state.theme); break;
                case Row::appIconStyle: shown.detail = appIconStyleTitle(state.appIconStyle); break;
                // This row carries a switch instead of leading to another screen, so it has no
                // disclosure mark.
                case Row::syncScriptOrder: shown.disclosure = false; break;
                case Row::supportEmail:
                    // Without a mail program the address is shown for the user to write to.
                    if (!state.canSendMail) {
                        shown.detail = supportEmailAddress();
                        shown.disclosure = false;
                        shown.selectable = false;
                    }
                    break;
                default: break;
            }
            section.rows.push_back(std::move(shown));
        }
        // A section whose rows all wait for their screens is left out, texts and all.
        if (!section.rows.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

// These are the theme picker's own strings, so the detail beside the theme row reads the same as
// the choice made there.
std::string AppSettingsSections::themeTitle(Theme theme) {
    switch (theme) {
        case Theme::system: return localized(Localizable::settingsThemePickerSystemTitle());
        case Theme::light: return localized(Localizable::settingsThemePickerLightTitle());
        case Theme::dark: return localized(Localizable::settingsThemePickerDarkTitle());
    }
    return {};
}

// Uses the same strings as localizedTitle in AppIconStyleChoice.cpp, through a separate switch, so
// a new style needs a case in both places.
std::string AppSettingsSections::appIconStyleTitle(AppIconStyle style) {
    switch (style) {
        case AppIconStyle::light: return localized(Localizable::settingsAppIconStylePickerLightTitle());
        case AppIconStyle::blue: return localized(Localizable::settingsAppIconStylePickerBlueTitle());
        case AppIconStyle::dark: return localized(Localizable::settingsAppIconStylePickerDarkTitle());
        case AppIconStyle::sixColors: return localized(Localizable::settingsAppIconStylePickerSixColorsTitle());
        case AppIconStyle::rainbow: return localized(Localizable::settingsAppIconStylePickerRainbowTitle());
    }
    return {};
}

// The string is created on the first call and lives until the program ends, so callers may keep
// the reference. The three address functions below work the same way.
const std::string& AppSettingsSections::supportEmailAddress() {
    static const std::string address = "support@velmora.app";
    return address;
}

const std::string& AppSettingsSections::onlineDocumentationURL() {
    static const std::string url = "https://velmora.app/docs";
    return url;
}

const std::string& AppSettingsSections::forumURL() {
    static const std::string url = "https://velmora.app/forum";
    return url;
}

const std::string& AppSettingsSections::privacyPolicyURL() {
    static const std::string url = "https://velmora.app/privacy-policy";
    return url;
}

MailDraft AppSettingsSections::supportEmailDraft() {
    MailDraft draft;
    // The recipient is written as a display name followed by the address in angle brackets, and
    // the address comes from the same function that fills the row's detail, so the two cannot
    // differ.
    draft.to = {"Velmora Support <" + supportEmailAddress() + ">"};
    return draft;
}

// The second value of each page is inApp, true only for the privacy policy. Rows that are not web
// pages give no value, so a caller must check the result before using it.
std::optional<AppSettingsSections::WebPage> AppSettingsSections::webPage(AppSettingsRow row) {
    switch (row) {
        case Row::onlineDocumentation: return WebPage{onlineDocumentationURL(), false};
        case Row::forum: return WebPage{forumURL(), false};
        case Row::privacyPolicy: return WebPage{privacyPolicyURL(), true};
        default: return std::nullopt;
    }
}

}  // namespace velmora

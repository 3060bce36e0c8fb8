#pragma once
// What the app settings screen shows, without widgets: its sections in order with their
// header and footer texts, the rows of each with title, detail and whether a row can be
// chosen, and the fixed addresses of the support rows. A row that opens a screen appears
// only while the app gives the screen a way to open it (the screens of other features
// come and go with the build); the switch and the support rows are the screen's own.

#include "VelmoraKit/settings/SettingsStore.h"
#include "desktop/services/MailHandoff.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

enum class AppSettingsRow {
    documentation,
    siriShortcuts, notifications, quickActions,
    theme, appIconStyle, editorSettings, syncScriptOrder,
    fileBookmarks,
    tipJar,
    supportEmail, onlineDocumentation, forum,
    whatsNew, about, privacyPolicy, licenses,
};

struct AppSettingsRowState {
    AppSettingsRow row;
    std::string title;
    std::string detail;  // empty: none
    bool disclosure = true;
    // Whether choosing the row does anything (the e-mail row without a mail program does not).
    bool selectable = true;
};

struct AppSettingsSection {
    std::string header;  // empty: none
    std::vector<AppSettingsRowState> rows;
    std::string footer;  // empty: none
};

// What the rows depend on besides the build.
struct AppSettingsState {
    // The rows whose screens the app can open.
    std::set<AppSettingsRow> routed;
    Theme theme = Theme::system;
    AppIconStyle appIconStyle = AppIconStyle::blue;
    // Whether a mail program takes the support e-mail.
    bool canSendMail = false;
};

class AppSettingsSections {
public:
    static std::vector<AppSettingsSection> sections(const AppSettingsState& state);
    // Whether the row's presence depends on a route (the others are always there).
    static bool needsRoute(AppSettingsRow row);

    static std::string themeTitle(Theme theme);
    static std::string appIconStyleTitle(AppIconStyle style);

    static const std::string& supportEmailAddress();
    static const std::string& onlineDocumentationURL();
    static const std::string& forumURL();
    static const std::string& privacyPolicyURL();
    // The support e-mail as the mail program gets it: one recipient, the support address
    // under the name "Velmora Support", and no subject or text.
    static MailDraft supportEmailDraft();
    // How a row that leads to a web page opens it: the privacy policy in the app's own
    // browser, as the licences and About's links are; the online documentation and the
    // forum in the desktop's browser. None for the other rows.
    struct WebPage {
        std::string url;
        bool inApp = false;
        bool operator==(const WebPage&) const = default;
    };
    static std::optional<WebPage> webPage(AppSettingsRow row);
};

}  // namespace velmora

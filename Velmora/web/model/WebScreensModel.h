#pragma once
// What the web screens decide, without GTK: the web view screen's content and share
// options, the in-app browser's scheme check, and the share sheet's activities.

#include "VelmoraKit/runtime/LocalizedError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// --- Web view screen ---------------------------------------------------------------------

struct WebViewContent {
    enum class Kind { url, filePath, html, webView };
    Kind kind = Kind::url;
    std::string text;                     // the URL, the path or the HTML
    std::optional<std::string> baseURL;  // html only, as text
};

enum class WebViewShareAction { shareURL, shareHTML };

// What the share button offers after the page's HTML was read (`html`, none when the
// reading failed), with the page's current URL. None: nothing is presented at all.
std::optional<std::vector<WebViewShareAction>> webViewShareActions(WebViewContent::Kind kind,
                                                                   const std::optional<std::string>& currentURL,
                                                                   const std::optional<std::string>& html);

// The base URL an HTML page loads with: the text when it parses as an absolute URL.
std::optional<std::string> webViewBaseURL(const std::optional<std::string>& text);

// The file URL a path loads as, and the folder the page may read.
struct WebViewFileLoad {
    std::string fileURL;
    std::string readAccessURL;
};
std::optional<WebViewFileLoad> webViewFileLoad(const std::string& path);

// --- In-app browser ------------------------------------------------------------------------

class SafariPresenterError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static SafariPresenterError unsupportedScheme(const std::string& scheme) {
        return SafariPresenterError("Unsupported scheme. Cannot open URLs with the scheme " + scheme +
                                    ". Only the HTTP and HTTPS schemes can be opened in the app. Consider using Safari.open instead.");
    }
    static SafariPresenterError schemeUnavailable() {
        return SafariPresenterError(
            "Unsupported scheme. Only the HTTP and HTTPS schemes can be opened in the app. Consider using Safari.open instead.");
    }
};

// Only "http" and "https", compared case-sensitively.
std::optional<SafariPresenterError> validateSafariScheme(const std::string& url);

// --- Share sheet ----------------------------------------------------------------------------

// The activities of our share sheet, with the identifiers scripts receive.
enum class ShareActivity { copy, saveAs, openWith };
const char* shareActivityIdentifier(ShareActivity activity);  // "app.velmora.share.copy", …
std::string shareActivityTitle(ShareActivity activity);       // "Copy", "Save As…", "Open With…"

// One item as the sheet sees it.
struct ShareItem {
    enum class Kind { text, file, image, other };
    Kind kind = Kind::text;
    std::string text;  // the text, the path, or a description of another value
};

// The activities that can act on these items: Copy takes any non-empty set; Save As
// and Open With take exactly one file (Save As also one text or image).
std::vector<ShareActivity> shareActivities(const std::vector<ShareItem>& items);

// The beginning of an item's text that the sheet lists: its first lines, cut short and
// ended by "…" when there is more. Laying out the whole of a long text (a page's HTML,
// a file's contents) holds the sheet up for minutes, and a line of it is cut to the
// sheet's width anyway.
constexpr std::size_t kShareSummaryLines = 3;
constexpr std::size_t kShareSummaryBytes = 300;
std::string shareItemSummary(std::string_view text);

// What Copy puts on the clipboard as text: the texts and paths, one a line.
std::string shareClipboardText(const std::vector<ShareItem>& items);
// The paths Copy also puts on the clipboard as files, in the items' order.
std::vector<std::string> shareClipboardFiles(const std::vector<ShareItem>& items);

// What Save As writes to the chosen file: the bytes, or a copy of the file at `source`.
// A file that is there already is replaced in place once the whole fits, so a save that
// fails (a full disk) leaves it as it was. False when it failed.
bool saveShareBytes(std::string_view bytes, const std::string& destination);
bool saveShareFileCopy(const std::string& source, const std::string& destination);

}  // namespace velmora

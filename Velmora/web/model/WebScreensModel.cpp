/*
 * Decides what can be opened, shared or saved on the web screens, working from plain values and
 * leaving the widgets to callers. The functions keep no state between calls, so each result
 * follows from its arguments, plus the file system for paths and saves. Unusable input comes back
 * as an empty optional, an error value or false, while the share sheet's lists may simply be
 * empty. A ShareItem's kind steers the share functions: it selects the activities, and decides
 * whether the item's text goes on the clipboard as text, as a file path as well, or not at all.
 */
#include "Velmora/web/model/WebScreensModel.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace velmora {

namespace {

using Uri = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Yields null for text that is no absolute URI, since g_uri_parse refuses relative references.
Uri parse(const std::string& text) {
    // Blanks and control bytes are refused before GLib sees them. A NUL inside the string would
    // otherwise end c_str() early and let the front part pass alone. The unsigned char parameter
    // keeps UTF-8 bytes above 127 from turning negative and counting as control bytes.
    if (text.empty() || std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 32 || c == 127; }))
        return Uri(nullptr, &g_uri_unref);
    return Uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr), &g_uri_unref);
}

}  // namespace

std::optional<std::vector<WebViewShareAction>> webViewShareActions(WebViewContent::Kind kind,
                                                                   const std::optional<std::string>& currentURL,
                                                                   const std::optional<std::string>& html) {
    using Kind = WebViewContent::Kind;
    switch (kind) {
    case Kind::url:
    case Kind::webView: {
        std::vector<WebViewShareAction> actions;
        if (currentURL && !currentURL->empty()) actions.push_back(WebViewShareAction::shareURL);
        if (html) actions.push_back(WebViewShareAction::shareHTML);
        return actions;  // presented even when empty: only Cancel then
    }
    // Without the HTML there is nothing to share here, so the result is none rather than the empty
    // list the URL kinds give.
    case Kind::html:
        if (!html) return std::nullopt;
        return std::vector<WebViewShareAction>{WebViewShareAction::shareHTML};
    // A file page offers its URL whatever currentURL and html hold.
    case Kind::filePath:
        return std::vector<WebViewShareAction>{WebViewShareAction::shareURL};
    }
    return std::nullopt;
}

std::optional<std::string> webViewBaseURL(const std::optional<std::string>& text) {
    // Parsing is just a test: the caller gets the text back as written, not a normalised form.
    if (!text || !parse(*text)) return std::nullopt;
    return text;
}

std::optional<WebViewFileLoad> webViewFileLoad(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // g_filename_to_uri accepts absolute paths only, so a relative one is resolved against the
    // working directory first. Normalising also settles the parent folder: "/a/b/../page.html"
    // becomes "/a/page.html", whose folder is "/a".
    auto absolute = std::filesystem::absolute(path).lexically_normal();
    GCharPtr file(g_filename_to_uri(absolute.c_str(), nullptr, nullptr));
    GCharPtr folder(g_filename_to_uri(absolute.parent_path().c_str(), nullptr, nullptr));
    if (!file || !folder) return std::nullopt;
    std::string folderURL = folder.get();
    if (folderURL.back() != '/') folderURL += '/';
    return WebViewFileLoad{file.get(), folderURL};
}

std::optional<SafariPresenterError> validateSafariScheme(const std::string& url) {
    // The scheme as written: letters, digits, "+", "-" and "." before the first ":".
    auto colon = url.find(':');
    // The test colon > 0 comes before url[0] is read, which also covers an empty string.
    // "example.com:80" passes as having the scheme "example.com" and is then reported as
    // unsupported, while "/a:b" has no scheme.
    bool hasScheme = colon != std::string::npos && colon > 0 && g_ascii_isalpha(url[0]) &&
                     std::all_of(url.begin(), url.begin() + colon,
                                 [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!hasScheme) return SafariPresenterError::schemeUnavailable();
    std::string scheme = url.substr(0, colon);
    if (scheme == "http" || scheme == "https") return std::nullopt;
    return SafariPresenterError::unsupportedScheme(scheme);
}

const char* shareActivityIdentifier(ShareActivity activity) {
    switch (activity) {
    case ShareActivity::copy: return "app.velmora.share.copy";
    case ShareActivity::saveAs: return "app.velmora.share.save-as";
    case ShareActivity::openWith: return "app.velmora.share.open-with";
    }
    return "";
}

std::string shareActivityTitle(ShareActivity activity) {
    switch (activity) {
    case ShareActivity::copy: return localized(Localizable::shareSheetCopyTitle());
    case ShareActivity::saveAs: return localized(Localizable::shareSheetSaveAsActivityTitle());
    case ShareActivity::openWith: return localized(Localizable::shareSheetOpenWithTitle());
    }
    return "";
}

std::vector<ShareActivity> shareActivities(const std::vector<ShareItem>& items) {
    std::vector<ShareActivity> activities;
    if (items.empty()) return activities;
    activities.push_back(ShareActivity::copy);
    if (items.size() == 1) {
        const auto kind = items[0].kind;
        if (kind == ShareItem::Kind::file || kind == ShareItem::Kind::text || kind == ShareItem::Kind::image)
            activities.push_back(ShareActivity::saveAs);
        if (kind == ShareItem::Kind::file) activities.push_back(ShareActivity::openWith);
    }
    return activities;
}

// Counts a newline as starting another line only when text follows it, so "a\nb\nc\n" is returned
// whole. "a\nb\nc\nd" stops at its third newline and gives "a\nb\nc…".
std::string shareItemSummary(std::string_view text) {
    std::size_t end = 0, lines = 1;
    while (end < text.size() && end < kShareSummaryBytes) {
        if (text[end] == '\n' && end + 1 < text.size() && ++lines > kShareSummaryLines) break;
        ++end;
    }
    // Reaching the end means nothing was cut, so there is no "…". Past this point end is below
    // text.size(), which makes reading text[end] valid.
    if (end == text.size()) return std::string(text);
    // Not inside a character: back to the first byte of the one the cut falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

std::string shareClipboardText(const std::vector<ShareItem>& items) {
    std::string text;
    for (const auto& item : items) {
        // Images are skipped before the separator is added, so they leave no blank line: "a", an
        // image and "b" give "a\nb".
        if (item.kind == ShareItem::Kind::image) continue;
        if (!text.empty()) text += '\n';
        text += item.text;
    }
    return text;
}

std::vector<std::string> shareClipboardFiles(const std::vector<ShareItem>& items) {
    std::vector<std::string> paths;
    for (const auto& item : items)
        if (item.kind == ShareItem::Kind::file) paths.push_back(item.text);
    return paths;
}

bool saveShareBytes(std::string_view bytes, const std::string& destination) {
    try {
        platform::replaceFileContents(destination, bytes.size(),
                                      [&](const platform::FileDescriptor& fd) { fd.writeAll(bytes); });
        return true;
    } catch (const std::exception& error) {
        g_debug("Save As: %s", error.what());
        return false;
    }
}

bool saveShareFileCopy(const std::string& source, const std::string& destination) {
    try {
        // Opened before the destination is touched, so a source that cannot be opened throws while
        // an existing destination is still as it was.
        auto in = platform::openRegularFile(source, O_RDONLY);
        struct stat info {};
        // The size is only announced to replaceFileContents, with 0 when fstat fails. How much is
        // copied depends on the reads, which go on until readSome returns 0.
        const std::uint64_t size = ::fstat(in.get(), &info) == 0 ? std::uint64_t(info.st_size) : 0;
        platform::replaceFileContents(destination, size, [&](const platform::FileDescriptor& out) {
            char buffer[65536];
            while (std::size_t count = in.readSome(buffer, sizeof buffer)) out.writeAll(std::string_view(buffer, count));
        });
        return true;
    } catch (const std::exception& error) {
        g_debug("Save As: %s", error.what());
        return false;
    }
}

}  // namespace velmora

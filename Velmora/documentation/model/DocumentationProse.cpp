/*
 * Turns inline-marked prose into HTML, and that HTML into Pango markup. The markup path runs
 * through the rest of the file: the text becomes inline HTML, the converter turns it into plain
 * text with styled runs, and each run is escaped again for Pango. No state is kept between calls.
 */
#include "Velmora/documentation/model/DocumentationProse.h"

#include "Velmora/documentation/model/AttributedText.h"
#include "platform/GRef.h"

#include <glib.h>

#include <string_view>

namespace velmora {

namespace {

std::string escapedMarkup(const std::string& text) {
    return GCharPtr(g_markup_escape_text(text.c_str(), gssize(text.size()))).get();
}

}  // namespace

// Works byte by byte, which is sound for UTF-8: the bytes of a multi-byte character never equal
// one of the four ASCII characters tested here.
std::string escapedHTML(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string documentationInlineHTML(const std::string& text) {
    std::string html;
    bool inCode = false, inBold = false, inItalic = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Backticks are tested first and stars count only outside code, so a*b between backticks
        // keeps its star.
        if (c == '`') {
            html += inCode ? "</code>" : "<code>";
            inCode = !inCode;
        } else if (!inCode && c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            // The pair is tested before the single star, or ** would open and close emphasis at
            // once. The extra step below consumes the second star.
            html += inBold ? "</b>" : "<b>";
            inBold = !inBold;
            ++i;
        } else if (!inCode && c == '*') {
            html += inItalic ? "</i>" : "<i>";
            inItalic = !inItalic;
        } else {
            html += escapedHTML(std::string_view(&c, 1));
        }
    }
    if (inCode) html += "</code>";
    if (inBold) html += "</b>";
    if (inItalic) html += "</i>";
    return html;
}

std::string documentationProseMarkup(const std::string& text) {
    // The sizes are the style sheet's: the markup names faces only.
    auto styled = convertedFromHTML(documentationInlineHTML(text), 15, 15, std::nullopt);
    // The fallback starts from the original text, not the HTML, so its marks show literally. It is
    // repaired first because GLib's escaping expects valid UTF-8.
    if (!styled) {
        char* valid = g_utf8_make_valid(text.c_str(), gssize(text.size()));
        std::string shown(valid);
        g_free(valid);
        return escapedMarkup(shown);
    }
    std::string markup;
    for (const auto& run : styled->runs) {
        // Runs index the unescaped text, so the slice is cut before escaping lengthens it.
        const std::string part = escapedMarkup(styled->text.substr(run.start, run.length));
        std::string attributes;
        if (run.font.family == TextFont::monospaceFamily) attributes += " font_family=\"monospace\"";
        if (run.font.bold) attributes += " weight=\"bold\"";
        if (run.font.italic) attributes += " style=\"italic\"";
        markup += attributes.empty() ? part : "<span" + attributes + ">" + part + "</span>";
    }
    return markup;
}

}  // namespace velmora

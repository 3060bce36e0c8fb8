/*
 * Turns small HTML fragments into plain text with font runs, and those runs into Pango markup.
 * convertedFromHTML() first rewrites line feeds and double blanks as HTML, then lets
 * FragmentParser build the text and a list of byte offsets at which the style changes. Each change
 * lasts up to the next one, or to the end of the text, and becomes a run with a single font.
 * pangoMarkup() writes one span per run, cutting the text by the run's byte range.
 */
#include "Velmora/documentation/model/AttributedText.h"

#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace velmora {
namespace {

// The counts are nesting depths, not flags. In "<b>a<strong>b</strong>c</b>" bold goes 1, 2, 1, 0,
// so c is still bold after the inner tag closes.
struct Style {
    int bold = 0;
    int italic = 0;
    int monospace = 0;
    bool operator==(const Style&) const = default;
};

// Copies the stretches between matches and never searches the inserted text again, so `to` may
// contain `from`. `from` must not be empty, as the search would then never advance.
std::string replacingAll(std::string text, const std::string& from, const std::string& to) {
    std::string result;
    std::size_t start = 0;
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        result.append(text, start, found - start);
        result += to;
        start = found + from.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

std::string utf8Of(gunichar c) {
    char buffer[8];
    // GLib writes no terminating zero here, so the returned length is what delimits the character.
    int length = g_unichar_to_utf8(c, buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Gives the character for an entity name without its "&" and ";". A name that is unknown or not a
// valid number comes back as it was written, so the reader sees "&foo;" and loses nothing.
std::string decodeEntity(const std::string& name) {
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
        {"mdash", "\xE2\x80\x94"}, {"ndash", "\xE2\x80\x93"}, {"hellip", "\xE2\x80\xA6"}, {"copy", "\xC2\xA9"},
    };
    if (!name.empty() && name[0] == '#') {
        bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        auto digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return "&" + name + ";";
        char* end = nullptr;
        unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // The digits must be used up completely: for "12a" the conversion stops at the a, and the
        // entity stays literal.
        if (*end != '\0' || !g_unichar_validate(static_cast<gunichar>(value))) return "&" + name + ";";
        return utf8Of(static_cast<gunichar>(value));
    }
    auto it = named.find(name);
    return it == named.end() ? "&" + name + ";" : it->second;
}

// The text only grows, and setStyle() overwrites an entry at the current offset instead of adding
// a second one, so the offsets in styleChanges rise strictly. The conversion into runs depends on
// that order.
class FragmentParser {
public:
    void parse(const std::string& html) {
        std::size_t i = 0;
        while (i < html.size()) {
            if (html[i] == '<') {
                auto close = html.find('>', i);
                if (close == std::string::npos) {
                    // A "<" that is never closed is kept as text together with all that follows
                    // it.
                    appendText(html.substr(i));
                    break;
                }
                handleTag(html.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                auto next = html.find('<', i);
                appendText(html.substr(i, next == std::string::npos ? std::string::npos : next - i));
                i = next == std::string::npos ? html.size() : next;
            }
        }
    }

    std::string text;
    std::vector<std::pair<std::size_t, Style>> styleChanges;  // byte offset where a style starts

private:
    void setStyle() {
        // Tags with no text between them share one entry: "<b><i>x" leaves a single change at
        // offset 0 with bold 1 and italic 1.
        if (!styleChanges.empty() && styleChanges.back().first == text.size()) {
            styleChanges.back().second = style_;
            return;
        }
        if (styleChanges.empty() || !(styleChanges.back().second == style_)) styleChanges.emplace_back(text.size(), style_);
    }

    void appendRaw(const std::string& piece) {
        // Text can come before the first tag; without an entry at offset 0 it would belong to no
        // run.
        if (styleChanges.empty()) styleChanges.emplace_back(0, style_);
        // The break left by a closed block is written only now that more text follows, and only if
        // no line feed is there already. "<p>a</p><p>b</p>" therefore gives "a", one line feed and
        // "b". The piece must not be empty, because its first character is read.
        if (pendingBreak_ && !text.empty() && text.back() != '\n' && piece.front() != '\n') text += '\n';
        pendingBreak_ = false;
        text += piece;
    }

    void appendText(const std::string& raw) {
        // Entities first, then white space collapses as in HTML (non-breaking blanks stay).
        std::string decoded;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '&') {
                auto semicolon = raw.find(';', i);
                // The semicolon must be at most 10 bytes after the "&", so an ampersand in
                // ordinary prose does not swallow text up to some distant semicolon.
                if (semicolon != std::string::npos && semicolon - i <= 10) {
                    decoded += decodeEntity(raw.substr(i + 1, semicolon - i - 1));
                    i = semicolon;
                    continue;
                }
            }
            decoded += raw[i];
        }
        std::string collapsed;
        for (char c : decoded) {
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            if (space) {
                // Blanks collapse across tags as well. In "a <b> b</b>" the second blank finds the
                // one that already ends the text and is dropped, as are blanks at the very start.
                bool afterSpace = !collapsed.empty() ? collapsed.back() == ' ' : (!text.empty() && (text.back() == ' ' || text.back() == '\n'));
                if (!afterSpace && !(collapsed.empty() && text.empty())) collapsed += ' ';
                continue;
            }
            collapsed += c;
        }
        if (!collapsed.empty()) appendRaw(collapsed);
    }

    void blockBreak() {
        if (!text.empty() && text.back() != '\n') appendRaw("\n");
    }

    void handleTag(std::string tag) {
        bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.erase(0, 1);
        std::string name;
        // The name ends at the first character that is not a letter or digit, which leaves out
        // attributes and the slash of "br/".
        for (char c : tag) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            else
                break;
        }
        int delta = closing ? -1 : 1;
        // With a delta of 1, "<b/>" would turn everything after it bold.
        if (!tag.empty() && tag.back() == '/' && !closing) delta = 0;  // self-closing
        if (name == "br") {
            appendRaw("\n");
        } else if (name == "b" || name == "strong") {
            // Stopping at 0 keeps a stray closing tag from cancelling a later opening one.
            style_.bold = std::max(0, style_.bold + delta);
        } else if (name == "i" || name == "em") {
            style_.italic = std::max(0, style_.italic + delta);
        } else if (name == "code" || name == "pre" || name == "tt" || name == "kbd" || name == "samp") {
            style_.monospace = std::max(0, style_.monospace + delta);
        } else if (name == "p" || name == "div" || name == "li" || name == "ul" || name == "ol") {
            // A block ends its line only when more text follows it.
            if (closing) pendingBreak_ = true; else blockBreak();
        } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            if (closing) pendingBreak_ = true; else blockBreak();
            style_.bold = std::max(0, style_.bold + delta);
        }
        setStyle();
    }

    Style style_;
    bool pendingBreak_ = false;
};

std::string escapedMarkup(const std::string& text) {
    GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}

std::string hexOf(const Color& color) {
    auto& c = color.lightComponents;
    // Adding 0.5 rounds to the nearest value: 0.5 becomes 128 and is written as 80.
    auto byte = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue));
    return buffer;
}

}  // namespace

std::optional<AttributedText> convertedFromHTML(const std::string& html, double regularFontSize, double monoSpaceFontSize,
                                                std::optional<Color> foregroundColor) {
    // The parser would collapse line feeds and repeated blanks, so both are replaced beforehand.
    // Of three blanks, the first two become non-breaking and the third stays an ordinary one.
    auto prepared = replacingAll(replacingAll(html, "\n", "<br/>"), "  ", "&nbsp;&nbsp;");
    if (!g_utf8_validate(prepared.data(), static_cast<gssize>(prepared.size()), nullptr)) return std::nullopt;
    FragmentParser parser;
    parser.parse(prepared);

    AttributedText result;
    result.text = std::move(parser.text);
    auto& changes = parser.styleChanges;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        std::size_t start = changes[i].first;
        std::size_t end = i + 1 < changes.size() ? changes[i + 1].first : result.text.size();
        // A change at the very end of the text, such as the one after a last closing tag, covers
        // no bytes.
        if (end <= start) continue;
        const Style& style = changes[i].second;
        TextFont font;
        font.size = regularFontSize;
        if (style.bold) {
            font.bold = true;  // bold wins over italic and code
        } else if (style.italic) {
            font.italic = true;
        } else if (style.monospace) {
            font.family = TextFont::monospaceFamily;
            font.size = monoSpaceFontSize;
        }
        // Styles that differ only in depth, or in italics under bold, end up with the same font,
        // so neighbouring stretches are joined into one run.
        if (!result.runs.empty() && result.runs.back().font == font &&
            result.runs.back().start + result.runs.back().length == start) {
            result.runs.back().length += end - start;
            continue;
        }
        result.runs.push_back({start, end - start, font, foregroundColor});
    }
    return result;
}

std::string AttributedText::pangoMarkup() const {
    std::string markup;
    for (auto& run : runs) {
        // Pango takes the size in 1024ths of a point: 17 becomes 17408.
        markup += "<span font_family=\"" + escapedMarkup(run.font.family) + "\" size=\"" +
                  std::to_string(static_cast<long>(run.font.size * 1024)) + "\"";
        if (run.font.bold) markup += " weight=\"bold\"";
        if (run.font.italic) markup += " style=\"italic\"";
        if (run.foregroundColor) markup += " foreground=\"" + hexOf(*run.foregroundColor) + "\"";
        markup += ">" + escapedMarkup(text.substr(run.start, run.length)) + "</span>";
    }
    return markup;
}

}  // namespace velmora

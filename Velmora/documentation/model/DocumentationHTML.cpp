/*
 * Converts an HTML fragment into Pango markup in one pass from left to right. Converter::run()
 * splits the input into tags, entities and text; tag() writes line breaks and Pango tags and keeps
 * the open ones on a stack, while text() collapses blanks and escapes each byte. Input text
 * reaches the output through text() alone, so the tags in the result are those the converter
 * writes itself. Whatever is still open at the end is closed there, which keeps the markup
 * balanced.
 */
#include "Velmora/documentation/model/DocumentationHTML.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace velmora {

namespace {

// Markup escaping byte by byte: only ASCII characters are special.
std::string escaped(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return std::string(1, c);
    }
}

// The character an entity stands for, or none for an unknown or invalid one.
std::optional<std::string> entity(const std::string& name) {
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00a0"}};
    if (auto it = named.find(name); it != named.end()) return it->second;
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits = name.substr(hex ? 2 : 1);
    // Eight digits, hexadecimal or decimal, fit into 32 bits, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    gunichar c = 0;
    for (char d : digits) {
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(d)) : std::isdigit(static_cast<unsigned char>(d)))) return std::nullopt;
        c = c * (hex ? 16 : 10) + gunichar(g_ascii_xdigit_value(d));
    }
    // Zero needs its own test, since GLib accepts it as a valid character.
    if (c == 0 || !g_unichar_validate(c)) return std::nullopt;
    char buffer[8];
    return std::string(buffer, size_t(g_unichar_to_utf8(c, buffer)));
}

// Holds the state of one conversion and is not reset, so each fragment needs a new object. open_
// lists the Pango tags written but not yet closed, innermost last.
class Converter {
public:
    std::string run(const std::string& html) {
        size_t i = 0;
        while (i < html.size()) {
            if (html[i] == '<') {
                size_t end = html.find('>', i);
                // A tag starts with a letter, "/" or "!"; any other "<" is text.
                const char next = i + 1 < html.size() ? html[i + 1] : '\0';
                const bool opensTag = std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!';
                if (end == std::string::npos || !opensTag) {
                    // Going through text() turns the sign into an escaped one, so "a < b" keeps
                    // its meaning.
                    text("<");
                    ++i;
                    continue;
                }
                tag(html.substr(i + 1, end - i - 1));
                i = end + 1;
                if (skipping_) {
                    // Reading resumes at the closing tag itself, which tag() then passes over
                    // without output. If none is found, the rest of the fragment is dropped.
                    size_t close = html.find("</" + skipping_.value(), i);
                    i = close == std::string::npos ? html.size() : close;
                    skipping_.reset();
                }
            } else if (html[i] == '&') {
                size_t end = html.find(';', i);
                std::optional<std::string> value;
                if (end != std::string::npos && end - i <= 12) value = entity(html.substr(i + 1, end - i - 1));
                if (value) {
                    text(*value);
                    i = end + 1;
                } else {
                    // Only the ampersand is consumed, so an unknown reference such as "&foo;"
                    // appears as it was written.
                    text("&");
                    ++i;
                }
            } else {
                // npos is the largest value of its type, so the minimum is the nearer of the two
                // signs, or npos when neither follows.
                size_t end = std::min(html.find('<', i), html.find('&', i));
                text(html.substr(i, end == std::string::npos ? std::string::npos : end - i));
                i = end == std::string::npos ? html.size() : end;
            }
        }
        while (!open_.empty()) closeTop();
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        return out_;
    }

private:
    void text(const std::string& piece) {
        for (char c : piece) {
            const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
            // Outside preformatted text a blank is only noted, and it is written when a visible
            // character follows. So "a", several blanks and "b" give "a b", and no blank is left
            // before a line break or at the start of a line.
            if (space && !pre_) {
                pendingSpace_ = true;
                continue;
            }
            if (pendingSpace_ && !atLineStart()) out_ += ' ';
            pendingSpace_ = false;
            out_ += escaped(c);
        }
    }
    bool atLineStart() const { return out_.empty() || out_.back() == '\n'; }
    void breakLine(int lines) {
        pendingSpace_ = false;
        if (out_.empty()) return;
        // Line feeds already present count towards the wanted number, so "</p><p>" asks for two
        // twice and still gets two, which is one empty line.
        int existing = 0;
        for (auto it = out_.rbegin(); it != out_.rend() && *it == '\n'; ++it) ++existing;
        for (int i = existing; i < lines; ++i) out_ += '\n';
    }
    void closeTop() {
        // There must be an open tag; both callers test the stack first.
        out_ += "</" + open_.back() + ">";
        if (open_.back() == "tt" && pre_) pre_ = false;
        open_.pop_back();
    }

    void tag(std::string content) {
        const bool closing = !content.empty() && content[0] == '/';
        if (closing) content.erase(0, 1);
        std::string name;
        for (char c : content) {
            if (!std::isalnum(static_cast<unsigned char>(c))) break;
            name += char(std::tolower(static_cast<unsigned char>(c)));
        }
        static const std::map<std::string, std::string> spans = {
            {"code", "tt"}, {"tt", "tt"}, {"pre", "tt"}, {"b", "b"}, {"strong", "b"}, {"i", "i"}, {"em", "i"}};
        if (name == "script" || name == "style") {
            if (!closing) skipping_ = name;
        } else if (auto it = spans.find(name); it != spans.end()) {
            if (name == "pre" && !closing) breakLine(2);
            if (!closing) {
                // A blank that is still waiting belongs before the opening tag, so that it stays
                // outside the styled span.
                if (pendingSpace_ && !atLineStart()) out_ += ' ';
                pendingSpace_ = false;
                out_ += "<" + it->second + ">";
                open_.push_back(it->second);
                if (name == "pre") pre_ = true;
            } else if (!open_.empty() && open_.back() == it->second) {
                // Only the innermost open tag can be closed. A closing tag that does not match it
                // is ignored, as Pango refuses overlapping tags.
                closeTop();
                if (name == "pre") breakLine(2);
            }
        } else if (name == "br") {
            pendingSpace_ = false;
            // Unlike breakLine(), this adds a line feed each time, so two in a row leave an empty
            // line.
            out_ += '\n';
        } else if (name == "p" || name == "ul" || name == "ol" || name == "div") {
            breakLine(2);
        } else if (name == "li" && !closing) {
            breakLine(1);
            out_ += "• ";
        }
    }

    std::string out_;
    std::vector<std::string> open_;
    std::optional<std::string> skipping_;
    bool pendingSpace_ = false;
    bool pre_ = false;
};

}  // namespace

std::optional<std::string> documentationMarkupFromHTML(const std::string& html) {
    if (!g_utf8_validate(html.c_str(), gssize(html.size()), nullptr)) return std::nullopt;
    return Converter().run(html);
}

}  // namespace velmora

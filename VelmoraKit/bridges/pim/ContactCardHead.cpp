/*
 * Walks vCard text one logical line at a time and copies a few properties into a ContactCardHead.
 * Folded lines are joined first, then split into name, parameters and value; the name is matched
 * without regard to ASCII case and the value goes through decode, which splits and unescapes it.
 * Whatever the scan is unsure of ends it with nullopt instead of a partial head. For the copied
 * text properties the first occurrence wins.
 */
#include "ContactCardHead.h"

#include <glib.h>

#include <vector>

namespace velmora {

namespace {

bool nameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

// Maps ASCII letters only, so the result doesn't depend on the locale and bytes of multi-byte
// characters pass unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The first carriage return or line feed at or after `from`.
size_t lineBreak(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n') return i;
    return std::string_view::npos;
}

// Matches anywhere in the text, even inside a quoted or longer word. A chance match only makes
// read decline the card.
bool contains(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (same(text.substr(i, word.size()), word)) return true;
    return false;
}

// The values of a structured value, split at its unescaped semicolons and unescaped;
// false for an escape the full reader would pass through with a warning.
bool decode(std::string_view value, std::vector<std::string>& values) {
    // Drops what the previous property left in the shared vector and guarantees at least one
    // entry, even for an empty value. For example, `a\;b;c` gives "a;b" and "c"; an unescaped
    // comma stays in its value.
    values.assign(1, std::string());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ';') {
            values.emplace_back();
        } else if (c == '\\') {
            if (++i == value.size()) return false;
            switch (value[i]) {
            case '\\': case ';': case ',': values.back() += value[i]; break;
            case 'n': case 'N': values.back() += '\n'; break;
            default: return false;
            }
        } else {
            values.back() += c;
        }
    }
    return true;
}

std::string valueAt(const std::vector<std::string>& values, size_t index) { return index < values.size() ? values[index] : std::string(); }

}  // namespace

std::optional<ContactCardHead> ContactCardHead::read(std::string_view text) {
    // Checks the whole text, including anything after END. It also refuses NUL bytes.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::nullopt;
    ContactCardHead head;
    bool begun = false, versioned = false, ended = false;
    bool haveUid = false, haveName = false, haveNickname = false, haveOrg = false, haveTitle = false;
    std::string folded;
    std::vector<std::string> values;
    size_t pos = 0;
    while (pos < text.size() && !ended) {
        // One logical line: a line break followed by a space or tab continues it. Most
        // lines are not folded and are read where they stand.
        std::string_view line;
        // Must be empty at the start of a logical line: below, an empty buffer means that no
        // earlier part has been joined.
        folded.clear();
        for (;;) {
            const size_t end = lineBreak(text, pos);
            const size_t stop = end == std::string_view::npos ? text.size() : end;
            if (end != std::string_view::npos && (text[end] != '\r' || end + 1 == text.size() || text[end + 1] != '\n'))
                return std::nullopt;  // a bare break
            const std::string_view part = text.substr(pos, stop - pos);
            // The check above proved a CR LF pair, so the next line starts two bytes on.
            pos = end == std::string_view::npos ? text.size() : end + 2;
            const bool continues = pos < text.size() && (text[pos] == ' ' || text[pos] == '\t');
            if (!continues && folded.empty()) {
                line = part;
                break;
            }
            folded.append(part);
            if (!continues) {
                line = folded;
                break;
            }
            if (folded.empty()) return std::nullopt;  // a continuation of a blank line
            // Skips just the one folding character, so "TITLE:ab", CR LF, " c" reads as
            // "TITLE:abc"; a second space would belong to the value.
            ++pos;
        }
        if (line.empty()) continue;

        // [group.]name[;parameters]:value
        size_t i = 0, nameStart = 0;
        bool grouped = false;
        while (i < line.size() && line[i] != ';' && line[i] != ':') {
            if (line[i] == '.') {
                if (grouped || i == 0) return std::nullopt;
                grouped = true;
                nameStart = i + 1;
            } else if (!nameChar(line[i])) {
                return std::nullopt;
            }
            ++i;
        }
        // Refuses a line without a colon or semicolon, and an empty name such as "item1.:x".
        if (i == line.size() || i == nameStart) return std::nullopt;
        const std::string_view name = line.substr(nameStart, i - nameStart);
        if (line[i] == ';') {
            const size_t paramsStart = i;
            bool quoted = false;
            // A colon inside quotes doesn't end the parameters. An unclosed quote runs to the end
            // of the line and is refused below.
            while (i < line.size() && (quoted || line[i] != ':')) {
                if (line[i] == '"') quoted = !quoted;
                else if (line[i] == '\\') return std::nullopt;
                ++i;
            }
            if (i == line.size()) return std::nullopt;
            const std::string_view params = line.substr(paramsStart, i - paramsStart);
            // These change how a value is read, or how its lines join.
            if (contains(params, "QUOTED-PRINTABLE") || contains(params, "CHARSET")) return std::nullopt;
        }
        // Here i stands on the colon, with or without parameters; nothing after it gives an empty
        // value.
        const std::string_view value = line.substr(i + 1);

        if (!begun) {
            if (grouped || !same(name, "BEGIN") || !same(value, "VCARD")) return std::nullopt;
            begun = true;
            continue;
        }
        if (same(name, "BEGIN")) return std::nullopt;  // a card inside the card
        if (same(name, "END")) {
            if (!same(value, "VCARD")) return std::nullopt;
            ended = true;
        } else if (same(name, "VERSION")) {
            if (value != "3.0") return std::nullopt;
            versioned = true;
        } else if (!haveUid && same(name, "UID")) {
            if (!decode(value, values)) return std::nullopt;
            head.uid = valueAt(values, 0);
            haveUid = true;
        } else if (!haveName && same(name, "N")) {
            if (!decode(value, values)) return std::nullopt;
            // "Doe;Jane;;Dr." gives family name Doe, given name Jane, no middle name and prefix
            // Dr.; missing parts become empty and a fifth is ignored.
            head.familyName = valueAt(values, 0);
            head.givenName = valueAt(values, 1);
            head.middleName = valueAt(values, 2);
            head.namePrefix = valueAt(values, 3);
            haveName = true;
        } else if (!haveNickname && same(name, "NICKNAME")) {
            if (!decode(value, values)) return std::nullopt;
            head.nickname = valueAt(values, 0);
            haveNickname = true;
        } else if (!haveOrg && same(name, "ORG")) {
            if (!decode(value, values)) return std::nullopt;
            head.organizationName = valueAt(values, 0);
            head.departmentName = valueAt(values, 1);
            haveOrg = true;
        } else if (!haveTitle && same(name, "TITLE")) {
            if (!decode(value, values)) return std::nullopt;
            head.jobTitle = valueAt(values, 0);
            haveTitle = true;
        } else if (!head.isList && same(name, "X-EVOLUTION-LIST")) {
            if (!decode(value, values)) return std::nullopt;
            head.isList = same(values[0], "TRUE");
        }
    }
    // A card cut off before END, or one without a VERSION line, yields no head even if its names
    // were read.
    if (!begun || !versioned || !ended) return std::nullopt;
    return head;
}

}  // namespace velmora

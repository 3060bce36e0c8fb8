/*
 * Turns a release notes document into the sections and rows the screen lists, and a row into Pango
 * markup. The constructor converts the whole document up front through makeRow, which stores a
 * colour name rather than a colour. The value is looked up when markup is called, so the same row
 * serves both light and dark. Links are also found at that point, from the plain text, before
 * anything is escaped.
 */
#include "Velmora/whatsnew/model/WhatsNewViewModel.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

namespace {

// Document text may hold "&", "<" or quotes, which would break the markup or end an attribute
// early. The GLib string is copied into the result before GCharPtr frees it.
std::string escape(const std::string& text) {
    GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> findLinks(const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> links;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t http = text.find("http://", position), https = text.find("https://", position);
        // npos is the largest size_t, so min picks the earlier match, or the one that exists.
        std::size_t begin = std::min(http, https);
        if (begin == std::string::npos) break;
        std::size_t end = begin;
        while (end < text.size() && !g_ascii_isspace(text[end]) && text[end] != '"' && text[end] != '<' && text[end] != '>')
            ++end;
        // Sentence punctuation right after a link is not part of it.
        while (end > begin && std::string_view(".,;:!?)").find(text[end - 1]) != std::string_view::npos) --end;
        std::size_t schemeEnd = text.find("://", begin) + 3;
        if (end > schemeEnd) links.emplace_back(begin, end);
        // The search resumes behind the link, so a URL inside another one's query does not become
        // a second link, and ranges never overlap.
        position = std::max(end, begin + 1);
    }
    return links;
}

std::string WhatsNewViewModel::colorValue(const std::string& name, bool dark) {
    if (name == "blue") return dark ? "#0A84FF" : "#007AFF";
    if (name == "green") return dark ? "#30D158" : "#34C759";
    if (name == "warning") return dark ? "#FFD60A" : "#FF9500";
    if (name == "destructive") return dark ? "#FF453A" : "#FF3B30";
    // Unknown names, and the empty one markup passes for a missing colour, get plain white or
    // black.
    return dark ? "#FFFFFF" : "#000000";
}

WhatsNewRow WhatsNewViewModel::makeRow(const WhatsNewText::BodyItem& item) {
    WhatsNewRow row;
    row.text = item.text;
    switch (item.type) {
    // Label and colour both stay unset, and markup then writes no label part.
    case WhatsNewText::ItemType::general: break;
    case WhatsNewText::ItemType::new_:
        row.label = localized(Localizable::whatsNewBodyItemNewTitle());
        row.labelColor = "blue";
        break;
    case WhatsNewText::ItemType::bugfix:
        row.label = localized(Localizable::whatsNewBodyItemBugfixTitle());
        row.labelColor = "green";
        break;
    case WhatsNewText::ItemType::deprecated:
        row.label = localized(Localizable::whatsNewBodyItemDeprecatedTitle());
        row.labelColor = "warning";
        break;
    case WhatsNewText::ItemType::removed:
        row.label = localized(Localizable::whatsNewBodyItemRemovedTitle());
        row.labelColor = "destructive";
        break;
    }
    return row;
}

std::string WhatsNewRow::markup(bool dark) const {
    std::string markup;
    if (label)
        markup += "<span foreground=\"" + WhatsNewViewModel::colorValue(labelColor.value_or(""), dark) +
                  "\" weight=\"medium\">" + escape(*label + ": ") + "</span>";
    std::size_t position = 0;
    // Relies on the links being in order: the text between position and each begin is escaped
    // separately, so byte offsets still refer to the unescaped text.
    for (auto [begin, end] : findLinks(text)) {
        markup += escape(text.substr(position, begin - position));
        std::string url = text.substr(begin, end - begin);
        markup += "<a href=\"" + escape(url) + "\">" + escape(url) + "</a>";
        position = end;
    }
    // Adds what follows the last link, or the whole text when there is none.
    markup += escape(text.substr(position));
    return markup;
}

WhatsNewViewModel::WhatsNewViewModel(WhatsNewText text, bool showsCloseButton)
    : text_(std::move(text)), showsCloseButton_(showsCloseButton) {
    // Reads the member, since the parameter has been moved from.
    for (const auto& section : text_.sections) {
        WhatsNewSection shown{section.title, {}};
        for (const auto& item : section.body) shown.rows.push_back(makeRow(item));
        sections_.push_back(std::move(shown));
    }
}

}  // namespace velmora

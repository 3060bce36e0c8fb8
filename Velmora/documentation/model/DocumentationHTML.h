#pragma once
// A page's description is an HTML fragment; labels show Pango markup. The conversion
// keeps what a description uses (paragraphs, line breaks, code, bold, italics, links'
// text, list items) and drops every other tag, attribute and script, so a description
// can never inject markup of its own.

#include <optional>
#include <string>

namespace velmora {

// None when the text is not valid UTF-8.
std::optional<std::string> documentationMarkupFromHTML(const std::string& html);

}  // namespace velmora

#pragma once
// The documentation's prose is written with a few inline marks: `code`, **bold** and
// *emphasis*. The generator turns a description's paragraphs into HTML; summaries and
// parameter texts stay plain text in the resources (search and completion read them
// as such) and take their styles only when a label shows them.

#include <string>
#include <string_view>

namespace velmora {

// `text` with HTML's special characters (& < > ") written as entities.
std::string escapedHTML(std::string_view text);

// The inline marks of one paragraph as HTML (code, b, i); everything else escaped. A
// mark left open ends with the paragraph.
std::string documentationInlineHTML(const std::string& text);

// The same text as Pango markup for a label whose size its style sheet sets: code in the
// monospaced font, bold and emphasis in the system font's bold and italic faces, through
// the styled text documentation fragments take on screen. Text that is not UTF-8 shows
// as it was written, escaped.
std::string documentationProseMarkup(const std::string& text);

}  // namespace velmora

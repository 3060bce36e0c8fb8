#pragma once
// What a view can show of what a script gave it: of a text (a run's log, a presented
// string, a previewed file), and the height of a table row.

#include <glib.h>

#include <cstddef>
#include <string>

namespace velmora {

// The text made valid UTF-8 (a NUL or a broken sequence becomes U+FFFD, where GTK would
// refuse the whole text), with each line cut after its first
// `kMaximumShownLineCharacters` characters and a note of how many more there are. A
// text view lays out each paragraph as a whole: one line of megabytes would keep the
// window from drawing for a long time, and then draws its glyphs over each other.
constexpr std::size_t kMaximumShownLineCharacters = 20000;
std::string shownText(const std::string& text);

// What a one-line place (a table cell, a button) shows of a text: its first
// `kMaximumCellCharacters` characters, and "…" when there are more. More would never
// fit, yet a label lays out all it is given, megabytes included, before it ellipsizes.
// `text` is valid UTF-8.
constexpr std::size_t kMaximumCellCharacters = 2000;
std::string shownCellText(const std::string& text);

// What a label that grows with its text, with nothing to scroll it, shows of a text: its
// first `kMaximumLabelLines` lines and `kMaximumLabelCharacters` characters, with "…"
// when there are more: many screens full. Measuring and laying out a text of megabytes
// would take seconds, and one of many short lines minutes. `text` is valid UTF-8.
constexpr std::size_t kMaximumLabelLines = 500;
constexpr std::size_t kMaximumLabelCharacters = 10000;
std::string shownLabelText(const std::string& text);

// A file name (a script's, without its folder) as GLib displays file names: read in the
// file-name encoding, its bytes that are no text there as U+FFFD. Always valid UTF-8,
// for what may hold nothing else (a desktop entry's name, a JSON text).
std::string shownFileName(const std::string& name);

// Whether `c` changes the direction in which the text around it is laid out (the
// embedding, override and isolate controls and the directional marks): a name holding
// one can be laid out to read as another ("\u202Egnp.js" reads "sj.png").
bool isBidiControl(gunichar c);
// A file name shown where it must read as the name it is (a launcher entry, a quick
// action, a search result): as shownFileName, with each directional control written
// out as its code point ("[U+202E]"), so the rest reads in the order it is stored.
std::string shownNameWithVisibleControls(const std::string& name);

// The height a table row is drawn at: its own, unless that is zero or less, not a
// number, or absurd (10000 and more), when it is the usual 44 points. Whatever sizes a
// window for the rows counts them at this height too.
inline double shownRowHeight(double height) { return height > 0 && height < 10000 ? height : 44; }

}  // namespace velmora

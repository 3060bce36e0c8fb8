#!/usr/bin/env python3
"""Builds the table SFSymbol.named() reads, from the platform's list of symbol names.

    build_symbol_table.py NAMES.d.ts TABLER_DIR symbols.tsv symbol-words.tsv OUT_TABLE OUT_ICONS

NAMES.d.ts is the type file of the npm package sf-symbols-typescript: every symbol name
of the platform, grouped by the release that added it. Each name is taken apart the way
SymbolCatalog takes it apart when it is looked up: from its end, the forms composed onto
any base (".fill", ".badge.plus", ".slash", ".circle", a script's language) are peeled off
until a name listed in symbols.tsv, a letter or a number is left, or nothing more peels.
Such a base that symbols.tsv does not list is given an icon of the npm package
@tabler/icons: its words, each read through symbol-words.tsv, are joined the way that
set names its icons ("cloud.rain" -> "cloud-rain", "person.2" -> "users").

OUT_TABLE is symbols.tsv's lines followed by one line per base found here. OUT_ICONS has
one line per icon that the table names: NAME, TAB, "outline" or "filled", TAB, the icon's
SVG elements in a 24-unit square.
"""

import itertools
import json
import re
import sys
from pathlib import Path

# The forms composed onto any base, as SymbolCatalog.cpp peels them.
FILL = "fill"
SLASH = "slash"
ENCLOSURES = ("circle", "square", "rectangle", "seal", "viewfinder")
BADGES = ("plus", "minus", "checkmark", "xmark", "exclamationmark", "questionmark", "clock")
# A script's own form of a symbol (Arabic, Hebrew, Hindi...) and an alternative form
# ("4.alt"): drawn as the Latin or usual one.
SCRIPTS = ("alt", "ar", "he", "hi", "ja", "ko", "th", "zh", "zh.traditional", "rtl", "ltr", "bn", "gu", "kn", "km",
           "ml", "mni", "mr", "my", "or", "pa", "sat", "si", "ta", "te", "el", "ru", "sa", "ne", "ps", "ur")
# Icons that say too little about a picture to stand for it on a later word's behalf.
GENERIC_MARKS = {"check", "x", "plus", "minus", "exclamation-mark", "question-mark", "dots", "rectangle",
                 "square", "circle", "hexagon", "point", "sparkles", "rectangle-vertical", "circle-dot"}


def platform_names(type_file):
    names = []
    seen = set()
    for match in re.finditer(r"^\s*\| '([^']+)'$", Path(type_file).read_text(), re.M):
        if match.group(1) not in seen:
            seen.add(match.group(1))
            names.append(match.group(1))
    return names


def read_table(path):
    """NAME -> (SOURCE, REFERENCE) of the hand-made table; keeps its lines too."""
    table, lines = {}, []
    for line in Path(path).read_text().splitlines():
        lines.append(line)
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) == 3:
            table[fields[0]] = (fields[1], fields[2])
    return table, lines


def read_words(path):
    words = {}
    for line in Path(path).read_text().splitlines():
        if line and not line.startswith("#"):
            word, _, meaning = line.partition("\t")
            words[word] = meaning.strip()
    return words


def text_mark(word):
    """A letter, or a whole number from 0 to 50 (two digits may start with 0), as SymbolCatalog reads it."""
    if len(word) == 1 and "a" <= word <= "z":
        return True
    return word.isascii() and word.isdigit() and len(word) <= 2 and int(word) <= 50


def peel(name, listed):
    """The base left of `name` once its composed forms are taken off (None when empty)."""
    words = name.split(".")
    taken = set()
    while words:
        rest = ".".join(words)
        if rest in listed or (len(words) == 1 and text_mark(words[0])):
            return rest
        for script in SCRIPTS:
            parts = script.split(".")
            if len(words) > len(parts) and words[-len(parts):] == parts and "script" not in taken:
                taken.add("script")
                words = words[:-len(parts)]
                break
        else:
            last = words[-1]
            if len(words) > 2 and words[-2] == "badge" and last in BADGES and "badge" not in taken:
                taken.add("badge")
                words = words[:-2]
            elif len(words) > 1 and last == FILL and FILL not in taken:
                taken.add(FILL)
                words.pop()
            elif len(words) > 1 and last == SLASH and SLASH not in taken:
                taken.add(SLASH)
                words.pop()
            elif len(words) > 1 and last in ENCLOSURES and "enclosure" not in taken:
                taken.add("enclosure")
                words.pop()
            else:
                return rest
    return None


class Icons:
    def __init__(self, tabler_dir):
        self.outline = json.loads((Path(tabler_dir) / "tabler-nodes-outline.json").read_text())
        self.filled = json.loads((Path(tabler_dir) / "tabler-nodes-filled.json").read_text())

    def has(self, name):
        return name in self.outline or name in self.filled

    @staticmethod
    def markup(nodes):
        out = []
        for tag, attributes in nodes:
            text = " ".join(f'{key}="{value}"' for key, value in attributes.items() if key != "key")
            out.append(f"<{tag} {text}/>")
        return "".join(out)


def candidates(words, meanings):
    """Icon names for a base's words, the most telling first."""
    read = [meanings.get(w, w) for w in words]
    # Words that say nothing about the picture.
    kept = [w for w in read if w not in ("", "and", "on", "fill")]
    raw = [w for w in words if w not in ("and", "on")]
    yield "-".join(kept)
    yield "-".join(raw)
    # Without words that only say how the picture stands ("horizontal", "1", "left"),
    # then the first word with each other word, then runs of words.
    for k in range(len(kept) - 1, 1, -1):
        for combo in itertools.combinations(kept, k):
            if combo[0] == kept[0]:
                yield "-".join(combo)
    for other in kept[1:]:
        yield f"{kept[0]}-{other}"
    if kept:
        yield kept[0]
    if raw:
        yield meanings.get(raw[0], raw[0])
    # Last, a later word the word table knows ("l.joystick.tilt.left": a controller).
    # Directions say where a picture points, and marks and shapes what befell it or
    # where it sits, not what it is.
    for word in raw[1:]:
        meaning = meanings.get(word, "")
        if meaning and not meaning.startswith("arrow-") and meaning not in GENERIC_MARKS:
            yield meaning


def icon_for(base, icons, meanings):
    if base in meanings and icons.has(meanings[base]):
        return meanings[base]
    # "10.calendar", "5.arrow.trianglehead.clockwise": the picture of what follows the count.
    first, _, rest = base.partition(".")
    if first.isdigit() and rest:
        return icon_for(rest, icons, meanings)
    for candidate in candidates(base.split("."), meanings):
        if candidate and icons.has(candidate):
            return candidate
    return None


def main(type_file, tabler_dir, table_file, words_file, out_table, out_icons):
    listed, lines = read_table(table_file)
    meanings = read_words(words_file)
    icons = Icons(tabler_dir)
    found = {}
    for name in platform_names(type_file):
        base = peel(name, listed)
        if base is None or base in listed or base in found or text_mark(base):
            continue
        # A form left over once it was taken ("circle.fill" of "circle.fill.square.fill")
        # would make a base of the form itself, and "circle.fill.fill" a name.
        if base.split(".")[-1] in (FILL, SLASH) + ENCLOSURES:
            continue
        icon = icon_for(base, icons, meanings)
        if icon:
            found[base] = icon
    lines.append("")
    lines.append("# --- bases of the platform's names, drawn with the open icon set (generated)")
    lines += [f"{base}\ttabler\t{icon}" for base, icon in sorted(found.items())]
    Path(out_table).write_text("\n".join(lines) + "\n")

    used = sorted({icon for icon in found.values()} |
                  {reference for source, reference in listed.values() if source == "tabler"})
    missing = [icon for icon in used if not icons.has(icon)]
    if missing:
        sys.exit(f"symbols.tsv names icons the icon set lacks: {', '.join(missing)}")
    icon_lines = []
    for icon in used:
        if icon in icons.outline:
            icon_lines.append(f"{icon}\toutline\t{Icons.markup(icons.outline[icon])}")
        if icon in icons.filled:
            icon_lines.append(f"{icon}\tfilled\t{Icons.markup(icons.filled[icon])}")
    Path(out_icons).write_text("\n".join(icon_lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])

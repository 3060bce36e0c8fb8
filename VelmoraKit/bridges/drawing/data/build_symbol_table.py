#!/usr/bin/env python3
"""Builds the table SFSymbol.named() reads, from the platform's list of symbol names.

    build_symbol_table.py NAMES.d.ts TABLER_DIR symbol-grammar.tsv symbols.tsv symbol-words.tsv OUT_TABLE OUT_ICONS

NAMES.d.ts is the type file of the npm package sf-symbols-typescript: every symbol name
of the platform, grouped by the release that added it. Each name is taken apart the way
SymbolCatalog takes it apart when it is looked up: from its end, the forms of
symbol-grammar.tsv (".fill", ".badge.plus", ".slash", ".circle", a script's language) are
peeled off until a name listed in symbols.tsv, a letter or a number is left, or nothing
more peels.
Such a base that symbols.tsv does not list is given an icon of the npm package
@tabler/icons: its words, each read through symbol-words.tsv, are joined the way that
set names its icons ("cloud.rain" -> "cloud-rain", "person.2" -> "users").

OUT_TABLE is symbols.tsv's lines followed by one line per base found here; in the
drawings of its "svg" lines, {ICON} and {ICON:filled} stand for the elements of an icon of
the set, so that a drawing of ours can compose its parts. OUT_ICONS has
one line per icon that the table names: NAME, TAB, "outline" or "filled", TAB, the icon's
SVG elements in a 24-unit square.
"""

import itertools
import json
import re
import sys
from pathlib import Path

FILL = "fill"


def read_grammar(path):
    """The forms of symbol-grammar.tsv: (WORDS, ROLE), in the file's order."""
    forms = []
    for line in Path(path).read_text().splitlines():
        if line and not line.startswith("#"):
            fields = line.split("\t")
            forms.append((tuple(fields[0].split(".")), fields[1]))
    return forms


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


def text_mark(word, grammar=()):
    """What SymbolCatalog shows as text inside a shape: a letter, a whole number from 0 to 50
    (two digits may start with 0), or a button label of the grammar."""
    if len(word) == 1 and "a" <= word <= "z":
        return True
    if word.isascii() and word.isdigit():
        return len(word) <= 2 and int(word) <= 50
    return ((word,), "label") in grammar


def peel(name, listed, grammar):
    """The bases left of `name` once its composed forms are taken off, in the order
    SymbolCatalog tries them: where more than one form ends the name ("lightswitch.on.square"
    ends in "on.square" and in "square"), each is taken off in the grammar's order. A base
    that is listed, or a letter or number, ends its path."""
    def paths(words, taken):
        rest = ".".join(words)
        if rest in listed or (len(words) == 1 and text_mark(words[0], grammar)):
            yield rest
            return
        peeled = False
        for form, role in grammar:
            if role != "label" and role not in taken and len(words) > len(form) and tuple(words[-len(form):]) == form:
                peeled = True
                yield from paths(words[:-len(form)], taken | {role})
        if not peeled:
            yield rest
    seen = []
    for base in paths(name.split("."), frozenset()):
        if base not in seen:
            seen.append(base)
    return seen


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


# Words that say where a picture points or stands, or what it does there. A base whose
# words find no icon is looked for again without them: "carseat.left" is a car seat.
PLACEMENTS = {"left", "right", "leading", "trailing", "up", "down", "front", "rear", "horizontal", "vertical",
              "and", "radiowaves", "tilt", "side", "top", "bottom", "forward", "backward", "closed", "open",
              "dashed", "arrowtriangle", "arrowtriangles", "trianglebadge", "exclamationmark", "xmark", "slash",
              "inverse", "2", "3", "wireless", "sensor", "tag", "waves", "press"}


def icon_for(base, icons, meanings):
    if base in meanings and icons.has(meanings[base]):
        return meanings[base]
    # A word that names its own picture wherever it stands ("=device-airpods-case").
    for word in base.split("."):
        if meanings.get(word, "").startswith("=") and icons.has(meanings[word][1:]):
            return meanings[word][1:]
    # "10.calendar", "5.arrow.trianglehead.clockwise": the picture of what follows the count.
    first, _, rest = base.partition(".")
    if first.isdigit() and rest:
        return icon_for(rest, icons, meanings)
    for candidate in candidates(base.split("."), meanings):
        if candidate and icons.has(candidate):
            return candidate
    unplaced = [word for word in base.split(".") if word not in PLACEMENTS]
    if unplaced and len(unplaced) < len(base.split(".")):
        return icon_for(".".join(unplaced), icons, meanings)
    return None


# "inset.filled.topleft.bottomleft.righthalf.rectangle": a frame with the named parts of it
# filled, drawn here as SVG elements in the icon set's 24-unit square. Parts as fractions of
# the frame: left, top, width, height.
INSET_PARTS = {
    "tophalf": (0, 0, 1, .5), "bottomhalf": (0, .5, 1, .5), "lefthalf": (0, 0, .5, 1), "righthalf": (.5, 0, .5, 1),
    "leadinghalf": (0, 0, .5, 1), "trailinghalf": (.5, 0, .5, 1),
    "topthird": (0, 0, 1, 1 / 3), "middlethird": (0, 1 / 3, 1, 1 / 3), "bottomthird": (0, 2 / 3, 1, 1 / 3),
    "leftthird": (0, 0, 1 / 3, 1), "rightthird": (2 / 3, 0, 1 / 3, 1),
    "leadingthird": (0, 0, 1 / 3, 1), "trailingthird": (2 / 3, 0, 1 / 3, 1),
    "topleft": (0, 0, .5, .5), "topright": (.5, 0, .5, .5), "bottomleft": (0, .5, .5, .5), "bottomright": (.5, .5, .5, .5),
    "topleading": (0, 0, .5, .5), "toptrailing": (.5, 0, .5, .5),
    "bottomleading": (0, .5, .5, .5), "bottomtrailing": (.5, .5, .5, .5),
    "center": (.25, .25, .5, .5),
}
INSET_FRAMES = {"rectangle": (2, 5, 20, 14), "rectangle.portrait": (5, 2, 14, 20), "square": (3, 3, 18, 18)}


def inset_drawing(base):
    words = base.split(".")
    if words[:2] != ["inset", "filled"]:
        return None
    for frame, (x, y, w, h) in INSET_FRAMES.items():
        frame_words = frame.split(".")
        if words[-len(frame_words):] != frame_words:
            continue
        parts = words[2:-len(frame_words)]
        if not parts or any(part not in INSET_PARTS for part in parts):
            return None
        # Each part stands a stroke's width inside the frame and apart from its neighbours.
        cells = []
        for part in parts:
            px, py, pw, ph = INSET_PARTS[part]
            left, top = x + 2.5 + px * (w - 5), y + 2.5 + py * (h - 5)
            cells.append(f'<rect x="{left + .5:.2f}" y="{top + .5:.2f}" width="{pw * (w - 5) - 1:.2f}" '
                         f'height="{ph * (h - 5) - 1:.2f}" rx=".6" fill="#000" stroke="none"/>')
        return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="3"/>' + "".join(cells)
    return None


def expand_drawing(line, icons):
    """An "svg" line with the icon set's elements in place of its {ICON} and {ICON:filled}."""
    def elements(match):
        nodes = (icons.filled if match.group(2) else icons.outline).get(match.group(1))
        if nodes is None:
            sys.exit(f"symbols.tsv composes an icon the icon set lacks: {match.group(0)}")
        return Icons.markup(nodes)
    fields = line.split("\t")
    if len(fields) == 3 and fields[1] == "svg":
        fields[2] = re.sub(r"\{([a-z0-9-]+)(:filled)?\}", elements, fields[2])
    return "\t".join(fields)


def main(type_file, tabler_dir, grammar_file, table_file, words_file, out_table, out_icons):
    grammar = read_grammar(grammar_file)
    listed, lines = read_table(table_file)
    meanings = read_words(words_file)
    icons = Icons(tabler_dir)
    found, drawn = {}, {}
    for name in platform_names(type_file):
        # An inset frame's name ends in its frame, which would read as an enclosure: it is
        # looked for whole, then without the forms after it ("….rectangle.badge.plus").
        words = name.split(".")
        while len(words) > 2 and not inset_drawing(".".join(words)):
            words.pop()
        if len(words) > 2:
            drawn[".".join(words)] = inset_drawing(".".join(words))
            continue
        # The first base that names something wins, as when SymbolCatalog takes the name apart.
        for base in peel(name, listed, grammar):
            if base in listed or base in found or text_mark(base, grammar):
                break
            # A form left over once it was taken ("circle.fill" of "circle.fill.square.fill")
            # would make a base of the form itself, and "circle.fill.fill" a name.
            words = tuple(base.split("."))
            if any(words[-len(form):] == form for form, role in grammar if role in ("fill", "slash", "enclosure", "backdrop")):
                continue
            icon = icon_for(base, icons, meanings)
            if icon:
                found[base] = icon
                break
        else:
            # A name no base of which names anything, which the word table gives an icon
            # whole ("slider.horizontal.below.square.fill.and.square"), is a base of its own.
            if name in meanings and icons.has(meanings[name]):
                found[name] = meanings[name]
    lines = [expand_drawing(line, icons) for line in lines]
    lines.append("")
    lines.append("# --- bases of the platform's names, drawn with the open icon set (generated)")
    lines += [f"{base}\ttabler\t{icon}" for base, icon in sorted(found.items())]
    lines += [f"{base}\tsvg\t{drawing}" for base, drawing in sorted(drawn.items())]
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
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    main(*sys.argv[1:])

#!/usr/bin/python3
"""Builds the icon font's supplement: the glyphs the icon font's files lack.

    build_glyph_supplement.py SVG_DIR OUT.otf

The icon font's 5.3.1 files have no outline for "font-awesome-logo-full" (U+F4E6), though
the glyph catalog lists it, so every view that puts its character in a label drew the
missing-glyph box. The package ships the logo's own drawing (SVG_DIR/font-awesome-logo-full.svg,
the flag in its rounded square followed by the word mark). A glyph stands in a square tile,
where the word mark would be a hair-thin line: the supplement draws the flag in its square,
at the icon font's proportions (512 units to the em, 448 above the baseline).

The supplement carries the icon font's family name and weight, so that text in that family
finds the character in it and every other character in the icon font's own files.
"""

import re
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.svgLib.path import parse_path

FAMILY = "Font Awesome 5 Free"
STYLE = "Solid"
WEIGHT = 900
UNITS_PER_EM = 512
ASCENT, DESCENT = 448, -64

# Glyph name, code point, drawing file, how many subpaths of the drawing make the glyph.
GLYPHS = [("font-awesome-logo-full", 0xF4E6, "font-awesome-logo-full.svg", 2)]


def leading_subpaths(d, count):
    """The first `count` subpaths of an SVG path's data: each ends with a close command."""
    ends = [m.end() for m in re.finditer(r"[zZ]", d)]
    if len(ends) < count:
        sys.exit(f"the drawing has {len(ends)} closed subpaths, fewer than {count}")
    return d[:ends[count - 1]]


def charstring(d, width):
    pen = T2CharStringPen(width, None)
    # SVG's y runs down from the top of the em box; the font's runs up from the baseline.
    parse_path(d, TransformPen(pen, (1, 0, 0, -1, 0, ASCENT)))
    return pen.getCharString()


def main(svg_dir, out):
    order = [".notdef"]
    strings = {".notdef": T2CharStringPen(UNITS_PER_EM, None).getCharString()}
    cmap, metrics = {}, {".notdef": (UNITS_PER_EM, 0)}
    for name, code, file, subpaths in GLYPHS:
        svg = (Path(svg_dir) / file).read_text()
        d = re.search(r'\sd="([^"]+)"', svg).group(1)
        strings[name] = charstring(leading_subpaths(d, subpaths), UNITS_PER_EM)
        order.append(name)
        cmap[code] = name
        metrics[name] = (UNITS_PER_EM, 0)
    font = FontBuilder(UNITS_PER_EM, isTTF=False)
    font.setupGlyphOrder(order)
    font.setupCharacterMap(cmap)
    font.setupCFF("VelmoraIconSupplement-Solid", {"FullName": f"{FAMILY} {STYLE}"}, strings, {})
    font.setupHorizontalMetrics(metrics)
    font.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    font.setupNameTable({"familyName": FAMILY, "styleName": STYLE})
    font.setupOS2(usWeightClass=WEIGHT, sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT,
                  usWinDescent=-DESCENT)
    font.setupPost()
    font.save(out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])

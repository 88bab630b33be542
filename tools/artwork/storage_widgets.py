#!/usr/bin/env python3
"""Draws the images of the storage-clean screen's widgets into resources/.

Scanning strip: its background tile ("scanbg", 320 x 118, a deep blue with a faint grid that
the rolling background uncovers) and the light that sweeps over it ("scanlight", 139 x 123, a
soft vertical band). Status line: the magnifier in its two blinking looks ("detectingBar1",
"detectingBar2", 16 x 16).

Figures, white on the screen's blue: the digits "0" to "9" (110 x 141; each glyph stands in the
right half of its cell, x 58 to 100 and y 12 to 96, because the layouts place the cells 52.5 to
75 points apart and the dot between two of them), the point ("dot", 20 x 25, its disc at the
digits' foot), the percent sign and the units "MB", "GB" and our own "TB" ("percentSign", "mb",
"gb", "tb", 84 x 88; the glyph starts 14 points in and sits in the upper part, since the
caption below it starts at y 70).

Result page: the large tick ("storageCleanTick", 200 x 217, drawn in its upper half), the share figures' pictures of a
photo and a note ("picture", "song", 30 x 30), the suggestion box ("suggestion", 289 x 63) and
the storage-full tip's picture of the phone's full-storage alert ("tipspic", 245 x 123).

Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

import cairo

from artwork import rounded, write

NAVY = (0x0A / 255, 0x2F / 255, 0x66 / 255)
NAVY_LIGHT = (0x12 / 255, 0x4A / 255, 0x93 / 255)
WHITE = (1, 1, 1)
FONT = "DejaVu Sans"

# Where a digit's glyph stands in its cell.
DIGIT_LEFT, DIGIT_RIGHT, DIGIT_TOP, DIGIT_FOOT = 58, 100, 12, 96
# Where a unit's glyph starts, and its cap height and foot.
UNIT_LEFT, UNIT_TOP, UNIT_FOOT = 14, 34, 62


def scan_background(cr, w, h):
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, *NAVY)
    gradient.add_color_stop_rgb(1, *NAVY_LIGHT)
    cr.set_source(gradient)
    cr.rectangle(0, 0, w, h)
    cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.05)
    cr.set_line_width(1)
    for x in range(0, int(w) + 1, 16):
        cr.move_to(x + 0.5, 0)
        cr.line_to(x + 0.5, h)
    for y in range(0, int(h) + 1, 16):
        cr.move_to(0, y + 0.5)
        cr.line_to(w, y + 0.5)
    cr.stroke()


def scan_light(cr, w, h):
    band = cairo.LinearGradient(0, 0, w, 0)
    band.add_color_stop_rgba(0, 1, 1, 1, 0)
    band.add_color_stop_rgba(0.5, 1, 1, 1, 0.28)
    band.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(band)
    cr.rectangle(0, 0, w, h)
    cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.55)
    cr.rectangle(w / 2 - 0.75, 0, 1.5, h)
    cr.fill()


def magnifier(glint):
    def draw(cr, w, h):
        cr.set_source_rgb(*WHITE)
        cr.set_line_width(1.8)
        cr.arc(6.8, 6.8, 4.6, 0, 2 * math.pi)
        cr.stroke()
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_width(2.4)
        cr.move_to(10.4, 10.4)
        cr.line_to(14.2, 14.2)
        cr.stroke()
        if glint:
            cr.arc(6.8, 6.8, 2.4, 0, 2 * math.pi)
            cr.fill()
    return draw


def glyph(text, left, right, top, foot):
    """Draws `text` in bold white scaled to fill the box from `left` to `right` and `top` to
    `foot` (keeping its proportions when `right` is None)."""
    def draw(cr, w, h):
        cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(100)
        xb, yb, gw, gh, _, _ = cr.text_extents(text)
        sy = (foot - top) / gh
        sx = (right - left) / gw if right is not None else sy
        cr.save()
        cr.translate(left, top)
        cr.scale(sx, sy)
        cr.move_to(-xb, -yb)
        cr.text_path(text)
        cr.restore()
        cr.set_source_rgba(0, 0, 0, 0.18)
        cr.save()
        cr.translate(0, 2)
        cr.fill_preserve()
        cr.restore()
        cr.set_source_rgb(*WHITE)
        cr.fill()
    return draw


def dot(cr, w, h):
    cr.set_source_rgb(*WHITE)
    # The disc's foot meets the digits' (96 in the figure, the dot's box starting at 75).
    cr.arc(10, 21 - 5.5, 5.5, 0, 2 * math.pi)
    cr.fill()


def tick(cr, w, h):
    # The tick stands in the upper half: the page puts its figure over the lower one, and the
    # picture sits 19 points left of the page's middle, so its disc is drawn 19 points right.
    cx, cy, r = w / 2 + 19, 62, 52
    cr.set_source_rgba(1, 1, 1, 0.12)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.fill()
    cr.set_source_rgb(*WHITE)
    cr.set_line_width(4)
    cr.arc(cx, cy, r - 6, 0, 2 * math.pi)
    cr.stroke()
    cr.set_line_width(8)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.move_to(cx - 22, cy + 1)
    cr.line_to(cx - 5, cy + 18)
    cr.line_to(cx + 25, cy - 17)
    cr.stroke()


def photo(cr, w, h):
    cr.set_source_rgb(*WHITE)
    cr.set_line_width(2)
    rounded(cr, 3, 6, 24, 18, 3)
    cr.stroke()
    cr.move_to(6, 21)
    cr.line_to(12, 13)
    cr.line_to(17, 18)
    cr.line_to(20, 15)
    cr.line_to(24, 21)
    cr.close_path()
    cr.fill()
    cr.arc(21, 11, 2, 0, 2 * math.pi)
    cr.fill()


def note(cr, w, h):
    cr.set_source_rgb(*WHITE)
    cr.arc(9, 22, 4, 0, 2 * math.pi)
    cr.fill()
    cr.arc(22, 19, 4, 0, 2 * math.pi)
    cr.fill()
    cr.rectangle(11.2, 6, 2.4, 16)
    cr.rectangle(24.2, 3, 2.4, 16)
    cr.fill()
    cr.move_to(11.2, 6)
    cr.line_to(26.6, 3)
    cr.line_to(26.6, 7.5)
    cr.line_to(11.2, 10.5)
    cr.close_path()
    cr.fill()


def suggestion(cr, w, h):
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 6)
    cr.set_source_rgba(0, 0, 0, 0.22)
    cr.fill_preserve()
    cr.set_source_rgba(1, 1, 1, 0.55)
    cr.set_line_width(1)
    cr.stroke()


def tip_picture(cr, w, h):
    # The phone's alert as it shows while the disk is full, in its dark look so that the tip's
    # white labels read over it: the title line (the tip's note goes over it), a divider, and
    # two buttons under it whose captions are the tip's own labels. The vertical divider stands
    # between those captions, 132 points in.
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 10)
    cr.set_source_rgba(0.24, 0.25, 0.28, 0.97)
    cr.fill_preserve()
    cr.set_source_rgba(1, 1, 1, 0.25)
    cr.set_line_width(1)
    cr.stroke()
    cr.move_to(0, 80.5)
    cr.line_to(w, 80.5)
    cr.move_to(132.5, 81)
    cr.line_to(132.5, h)
    cr.stroke()


def main():
    write("scanbg", 320, 118, scan_background)
    write("scanlight", 139, 123, scan_light)
    write("detectingBar1", 16, 16, magnifier(False))
    write("detectingBar2", 16, 16, magnifier(True))
    for digit in "0123456789":
        write(digit, 110, 141, glyph(digit, DIGIT_LEFT, DIGIT_RIGHT, DIGIT_TOP, DIGIT_FOOT))
    write("dot", 20, 25, dot)
    write("percentSign", 84, 88, glyph("%", UNIT_LEFT, None, UNIT_TOP - 4, UNIT_FOOT))
    for unit in ("MB", "GB", "TB"):
        write(unit.lower(), 84, 88, glyph(unit, UNIT_LEFT, None, UNIT_TOP, UNIT_FOOT))
    write("storageCleanTick", 200, 217, tick)
    write("picture", 30, 30, photo)
    write("song", 30, 30, note)
    write("suggestion", 289, 63, suggestion)
    write("tipspic", 245, 123, tip_picture)


if __name__ == "__main__":
    main()

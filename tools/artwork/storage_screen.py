#!/usr/bin/env python3
"""Draws the storage-clean screen's own images into resources/.

The scanning strip's tinted backgrounds, laid over the strip when a clean gained much: orange
above 20 MiB ("scanbgorange") and red above 50 MiB ("scanbgred"), 320 x 118, the strip's faint
grid on a darker shade of the colour the screen turns. The warning panel's background
("blacklistBackground", a 288 x 97 tile: a dark translucent card with a warning stripe along its
left edge) and the one-point line under the rolling background ("backgroundBottomLine", a 4 x 1
tile of a light blue).

Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import cairo

from artwork import rounded, write

ORANGE = (246 / 255, 142 / 255, 18 / 255)
RED = (246 / 255, 77 / 255, 18 / 255)
AMBER = (1.0, 0.78, 0.2)


def shade(colour, factor):
    return tuple(c * factor for c in colour)


def tinted_strip(colour):
    def draw(cr, w, h):
        gradient = cairo.LinearGradient(0, 0, 0, h)
        gradient.add_color_stop_rgb(0, *shade(colour, 0.62))
        gradient.add_color_stop_rgb(1, *shade(colour, 0.8))
        cr.set_source(gradient)
        cr.rectangle(0, 0, w, h)
        cr.fill()
        cr.set_source_rgba(1, 1, 1, 0.06)
        cr.set_line_width(1)
        for x in range(0, int(w) + 1, 16):
            cr.move_to(x + 0.5, 0)
            cr.line_to(x + 0.5, h)
        for y in range(0, int(h) + 1, 16):
            cr.move_to(0, y + 0.5)
            cr.line_to(w, y + 0.5)
        cr.stroke()
    return draw


def warning_card(cr, w, h):
    rounded(cr, 0, 0, w, h, 8)
    cr.set_source_rgba(0, 0.08, 0.2, 0.35)
    cr.fill()
    rounded(cr, 0, 0, 4, h, 2)
    cr.set_source_rgb(*AMBER)
    cr.fill()
    # A small warning sign before the panel's line of text, which starts 39 points in.
    cr.move_to(20, 9)
    cr.line_to(28, 24)
    cr.line_to(12, 24)
    cr.close_path()
    cr.fill()
    cr.set_source_rgba(0, 0.08, 0.2, 0.9)
    cr.rectangle(19.2, 13.5, 1.6, 6)
    cr.rectangle(19.2, 21, 1.6, 1.6)
    cr.fill()


def bottom_line(cr, w, h):
    cr.set_source_rgba(0.55, 0.75, 1.0, 0.6)
    cr.rectangle(0, 0, w, h)
    cr.fill()


def main():
    write("scanbgorange", 320, 118, tinted_strip(ORANGE))
    write("scanbgred", 320, 118, tinted_strip(RED))
    write("blacklistBackground", 288, 97, warning_card)
    write("backgroundBottomLine", 4, 1, bottom_line)


if __name__ == "__main__":
    main()

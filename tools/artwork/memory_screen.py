#!/usr/bin/env python3
"""Draws the memory-boost screen's ring group into resources/: the ring's fill
("newClearSquare_color", 175 x 175 points: a white band brightening along its sweep), the
overlays laid over the ring in each look ("newClearSquare_shadow" green, "..._shadowyellow",
"..._shadowred": the empty track, its rims and a darker face for the figures), the soft shadow
under the group ("clear_cricle_shadow", 202 x 268) and the light over the screen's head
("cell_header_light", 320 x 251). Each image is written at its point size and twice that."""
import math

import cairo

from artwork import head_light, write

SIDE = 175
# The ring view is 162.3 points wide with a band of a fifth of its radius.
RING_OUTER = 162.3057 / 2
RING_INNER = RING_OUTER * 0.8

LOOKS = {
    "newClearSquare_shadow": (6, 134, 73),
    "newClearSquare_shadowyellow": (246, 142, 18),
    "newClearSquare_shadowred": (246, 77, 18),
}


def rgb(colour, factor=1.0):
    return tuple(min(1.0, c / 255 * factor) for c in colour)


def fill(cr, w, h):
    cx, cy = w / 2, h / 2
    # Slices of the band from a soft white to full white, so the sweep reads as it grows.
    steps = 120
    for i in range(steps):
        start = -math.pi / 2 + 2 * math.pi * i / steps
        end = start + 2 * math.pi / steps + 0.01
        cr.new_path()
        cr.arc(cx, cy, RING_OUTER, start, end)
        cr.arc_negative(cx, cy, RING_INNER, end, start)
        cr.close_path()
        cr.set_source_rgba(1, 1, 1, 0.72 + 0.28 * i / steps)
        cr.fill()


def overlay(colour):
    def draw(cr, w, h):
        cx, cy = w / 2, h / 2
        # The empty track: a light veil the fill shows through.
        cr.new_path()
        cr.arc(cx, cy, RING_OUTER, 0, 2 * math.pi)
        cr.arc_negative(cx, cy, RING_INNER, 2 * math.pi, 0)
        cr.set_source_rgba(1, 1, 1, 0.12)
        cr.fill()
        # The face inside the band, a shade darker than the screen, lit from the top.
        face = cairo.LinearGradient(0, cy - RING_INNER, 0, cy + RING_INNER)
        face.add_color_stop_rgba(0, *rgb(colour, 0.92), 1)
        face.add_color_stop_rgba(1, *rgb(colour, 0.78), 1)
        cr.arc(cx, cy, RING_INNER - 3, 0, 2 * math.pi)
        cr.set_source(face)
        cr.fill()
        # Rims at both edges of the band and a faint halo outside it.
        cr.set_line_width(1.5)
        cr.set_source_rgba(*rgb(colour, 0.7), 0.9)
        cr.arc(cx, cy, RING_INNER - 1.5, 0, 2 * math.pi)
        cr.stroke()
        cr.set_source_rgba(1, 1, 1, 0.35)
        cr.set_line_width(1)
        cr.arc(cx, cy, RING_OUTER + 1, 0, 2 * math.pi)
        cr.stroke()
        halo = cairo.RadialGradient(cx, cy, RING_OUTER + 1, cx, cy, w / 2)
        halo.add_color_stop_rgba(0, 1, 1, 1, 0.15)
        halo.add_color_stop_rgba(1, 1, 1, 1, 0)
        cr.arc(cx, cy, w / 2, 0, 2 * math.pi)
        cr.arc_negative(cx, cy, RING_OUTER + 1, 2 * math.pi, 0)
        cr.set_source(halo)
        cr.fill()
    return draw


def ground_shadow(cr, w, h):
    # An oval shadow under the ring's lower half, fading out to the sides.
    cr.save()
    cr.translate(w / 2 + 8, h * 0.62)
    cr.scale(1.0, 0.35)
    gradient = cairo.RadialGradient(0, 0, 0, 0, 0, w / 2)
    gradient.add_color_stop_rgba(0, 0, 0, 0, 0.22)
    gradient.add_color_stop_rgba(1, 0, 0, 0, 0)
    cr.arc(0, 0, w / 2, 0, 2 * math.pi)
    cr.set_source(gradient)
    cr.fill()
    cr.restore()


def main():
    write("newClearSquare_color", SIDE, SIDE, fill)
    for name, colour in LOOKS.items():
        write(name, SIDE, SIDE, overlay(colour))
    write("clear_cricle_shadow", 202.2, 268.39, ground_shadow)
    write("cell_header_light", 320, 251, head_light)


if __name__ == "__main__":
    main()

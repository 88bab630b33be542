#!/usr/bin/env python3
"""Draws the scan effect's images of the memory-boost screen into resources/: the colour strip
that slides behind the round window ("bg_color_yidong_02", 480 x 162 points: the effect is as
large as the 162-point ring and the strip must be wider than three of them for its slide), the
shadow laid over the window ("bg_color_shadow") and the spinning beam ("bg_color_02"), each
162 x 162. Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

import cairo

from artwork import write


BLUE = (0x0D / 255, 0x47 / 255, 0xA1 / 255)
BLUE_LIGHT = (0x15 / 255, 0x65 / 255, 0xC0 / 255)
TEAL = (0x00 / 255, 0x89 / 255, 0x7B / 255)
GREEN = (0x2E / 255, 0x7D / 255, 0x32 / 255)
ORANGE = (0xF5 / 255, 0x7C / 255, 0x00 / 255)

STRIP_WIDTH = 480
SIDE = 162


def strip(cr, w, h):
    # Soft bands of the palette from left to right, so that a slide shows the colour changing.
    gradient = cairo.LinearGradient(0, 0, w, 0)
    stops = (BLUE, BLUE_LIGHT, TEAL, GREEN, ORANGE, BLUE_LIGHT, BLUE)
    for i, colour in enumerate(stops):
        gradient.add_color_stop_rgb(i / (len(stops) - 1), *colour)
    cr.set_source(gradient)
    cr.rectangle(0, 0, w, h)
    cr.fill()
    # A light sheen towards the top gives the strip some depth.
    sheen = cairo.LinearGradient(0, 0, 0, h)
    sheen.add_color_stop_rgba(0, 1, 1, 1, 0.25)
    sheen.add_color_stop_rgba(0.5, 1, 1, 1, 0)
    cr.set_source(sheen)
    cr.rectangle(0, 0, w, h)
    cr.fill()


def shadow(cr, w, h):
    # Darker towards the rim of the window, clear in the middle and outside it.
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 10
    gradient = cairo.RadialGradient(cx, cy, r * 0.55, cx, cy, r)
    gradient.add_color_stop_rgba(0, 0, 0, 0, 0)
    gradient.add_color_stop_rgba(1, 0, 0, 0, 0.35)
    cr.set_source(gradient)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.fill()


def beam(cr, w, h):
    # A quarter-turn wedge that fades out behind its leading edge, like a radar sweep.
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 10
    # Stacked slices that all end at the leading edge: brighter towards it, without seams.
    steps = 48
    for i in range(steps):
        start = -math.pi / 2 + (math.pi / 2) * i / steps
        cr.move_to(cx, cy)
        cr.arc(cx, cy, r, start, 0)
        cr.close_path()
        cr.set_source_rgba(1, 1, 1, 0.012)
        cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.8)
    cr.set_line_width(1.5)
    cr.move_to(cx, cy)
    cr.line_to(cx + r, cy)
    cr.stroke()


def main():
    write("bg_color_yidong_02", STRIP_WIDTH, SIDE, strip)
    write("bg_color_shadow", SIDE, SIDE, shadow)
    write("bg_color_02", SIDE, SIDE, beam)


if __name__ == "__main__":
    main()

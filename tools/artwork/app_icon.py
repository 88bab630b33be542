#!/usr/bin/env python3
"""Draws the app's icon into resources/: "Icon" (57 x 57 points, so "Icon.png" is 57 pixels and
"Icon@2x.png" 114), the memory-boost screen in small: its green, the light over its head, the
white ring sweeping round most of its track, and the boost bolt in the middle. The icon fills
its square; the home screen rounds the corners itself."""
import math

import cairo

from artwork import bolt_path, head_light, write

SIDE = 57
GREEN = (6 / 255, 134 / 255, 73 / 255)
GREEN_DEEP = (4 / 255, 96 / 255, 52 / 255)
# The ring as the screen draws it: a band a fifth of its radius wide, its empty track veiled.
RING_OUTER = 20.5
RING_INNER = RING_OUTER * 0.8
SWEEP = 0.78  # the share of the track the band covers: a boost under way


def icon(cr, w, h):
    cx, cy = w / 2, h / 2
    ground = cairo.LinearGradient(0, 0, 0, h)
    ground.add_color_stop_rgb(0, *GREEN)
    ground.add_color_stop_rgb(1, *GREEN_DEEP)
    cr.rectangle(0, 0, w, h)
    cr.set_source(ground)
    cr.fill()
    head_light(cr, w, h)

    # The empty track, then the band from the top clockwise, brightening along its sweep.
    cr.arc(cx, cy, RING_OUTER, 0, 2 * math.pi)
    cr.arc_negative(cx, cy, RING_INNER, 2 * math.pi, 0)
    cr.set_source_rgba(1, 1, 1, 0.18)
    cr.fill()
    steps = 90
    for i in range(steps):
        start = -math.pi / 2 + 2 * math.pi * SWEEP * i / steps
        end = start + 2 * math.pi * SWEEP / steps + 0.01
        cr.new_path()
        cr.arc(cx, cy, RING_OUTER, start, end)
        cr.arc_negative(cx, cy, RING_INNER, end, start)
        cr.close_path()
        cr.set_source_rgba(1, 1, 1, 0.7 + 0.3 * i / steps)
        cr.fill()
    # A round end where the band stops, as the sweep's leading edge.
    tip = -math.pi / 2 + 2 * math.pi * SWEEP
    middle = (RING_OUTER + RING_INNER) / 2
    cr.arc(cx + middle * math.cos(tip), cy + middle * math.sin(tip),
           (RING_OUTER - RING_INNER) / 2, 0, 2 * math.pi)
    cr.set_source_rgb(1, 1, 1)
    cr.fill()

    # The bolt of the boost button, scaled up to fill the ring's face.
    cr.save()
    cr.translate(cx, cy)
    cr.scale(1.35, 1.35)
    cr.translate(-10, -10)
    bolt_path(cr)
    cr.restore()
    cr.set_source_rgb(1, 1, 1)
    cr.fill()


def main():
    write("Icon", SIDE, SIDE, icon)


if __name__ == "__main__":
    main()

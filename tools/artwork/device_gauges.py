#!/usr/bin/env python3
"""Draws the images of the device information screen's gauges into resources/:
- "electricitybar_bg" (290 x 12 points): the pale rounded track the disk bar grows over;
- "device_info_green_round" and "device_info_blue_round" (102 x 102): the coloured discs under
  the CPU and memory rings, green and blue so the two rings read apart. The share shows as the
  part of the disc left uncovered;
- "device_info_progress_bk" (102 x 102): the pale track the ring's sector is cut out of; the
  ring draws it (being set clockwise) over the share that remains, from the bottom;
- "device_info_progress_mask" (102 x 102): laid over the ring, a white face and a grey rim that
  leave a band of the disc to be seen; the screen writes its figure on the face.
Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

import cairo

from artwork import rounded, write

SIDE = 102
BAND_OUTER = 49
BAND_INNER = 38
BLUE = (33 / 255, 174 / 255, 255 / 255)
GREEN = (42 / 255, 180 / 255, 62 / 255)


def bar_track(cr, w, h):
    rounded(cr, 0, 0, w, h, h / 2)
    cr.set_source_rgb(0.90, 0.91, 0.93)
    cr.fill_preserve()
    cr.set_source_rgb(0.80, 0.82, 0.85)
    cr.set_line_width(1)
    cr.stroke()


def disc(light, deep):
    def draw(cr, w, h):
        gradient = cairo.LinearGradient(0, 0, 0, h)
        gradient.add_color_stop_rgb(0, *light)
        gradient.add_color_stop_rgb(1, *deep)
        cr.arc(w / 2, h / 2, w / 2, 0, 2 * math.pi)
        cr.set_source(gradient)
        cr.fill()
    return draw


def track(cr, w, h):
    cr.set_source_rgb(0.90, 0.91, 0.93)
    cr.rectangle(0, 0, w, h)
    cr.fill()


def mask(cr, w, h):
    cx, cy = w / 2, h / 2
    # The face: white, with a faint shade at its edge so it seems to sit above the band.
    shade = cairo.RadialGradient(cx, cy, BAND_INNER - 3, cx, cy, BAND_INNER)
    shade.add_color_stop_rgba(0, 1, 1, 1, 1)
    shade.add_color_stop_rgba(1, 0.85, 0.86, 0.88, 1)
    cr.arc(cx, cy, BAND_INNER, 0, 2 * math.pi)
    cr.set_source(shade)
    cr.fill()
    # A rim over the band's outer edge: the disc under the ring is drawn 2 points in from the
    # control's edge while the sector reaches it, so the rim hides where the two do not meet.
    cr.arc(cx, cy, (SIDE / 2 + BAND_OUTER) / 2, 0, 2 * math.pi)
    cr.set_source_rgb(0.78, 0.80, 0.83)
    cr.set_line_width(SIDE / 2 - BAND_OUTER + 0.5)
    cr.stroke()


write("electricitybar_bg", 290, 12, bar_track)
write("device_info_green_round", SIDE, SIDE, disc((0.45, 0.85, 0.50), GREEN))
write("device_info_blue_round", SIDE, SIDE, disc((0.55, 0.82, 1.0), BLUE))
write("device_info_progress_bk", SIDE, SIDE, track)
write("device_info_progress_mask", SIDE, SIDE, mask)

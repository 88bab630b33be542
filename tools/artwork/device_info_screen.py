#!/usr/bin/env python3
"""Draws the images of the device information screen's own frame into resources/:
- "device_info_hdisk_mask" (290 x 12 points): laid over the disk bar; clear inside a rounded
  window with a soft grey rim, white in the corners, so the bar's square ends read as rounded;
- "device_info_sep_line" (320 x 1): the light divider under the gauges and between rows;
- "title_bg_320" (360 x 30): the faint band behind the running-time and hardware headers;
- "process_bg" (200 x 9): the pale track of a row's share bar.
Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import cairo

from artwork import rounded, write


def hdisk_mask(cr, w, h):
    # White everywhere but the rounded window (even-odd fill leaves the window clear).
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    cr.rectangle(0, 0, w, h)
    rounded(cr, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2)
    cr.set_source_rgb(1, 1, 1)
    cr.fill()
    rounded(cr, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2)
    cr.set_source_rgba(0.62, 0.64, 0.68, 0.9)
    cr.set_line_width(1)
    cr.stroke()


def sep_line(cr, w, h):
    cr.rectangle(0, 0, w, h)
    cr.set_source_rgb(0.85, 0.86, 0.88)
    cr.fill()


def title_band(cr, w, h):
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, 0.94, 0.95, 0.96)
    gradient.add_color_stop_rgb(1, 0.89, 0.90, 0.92)
    cr.rectangle(0, 0, w, h)
    cr.set_source(gradient)
    cr.fill()
    cr.rectangle(0, h - 1, w, 1)
    cr.set_source_rgb(0.82, 0.83, 0.85)
    cr.fill()


def process_track(cr, w, h):
    rounded(cr, 0, 0, w, h, h / 2)
    cr.set_source_rgb(0.88, 0.89, 0.91)
    cr.fill()


write("device_info_hdisk_mask", 290, 12, hdisk_mask)
write("device_info_sep_line", 320, 1, sep_line)
write("title_bg_320", 360, 30, title_band)
write("process_bg", 200, 9, process_track)

#!/usr/bin/env python3
"""Draws the Lirra Microblog compose dialog's images into resources/: the portrait and landscape
panels ("bg.png", 288 x 335, and "bg_land.png", 448 x 280, drawn whole so that the header band
and the white well keep their places), the button face ("btn.png", 48 x 30), the clear-text
button ("delete.png") and the remove-picture badge ("close.png", both 30 x 30). The newer client's
login dialog takes its close button from its own bundle ("LirraMicroblog.bundle/images/close.png",
29 x 29). Each image is written at its point size and twice that ("@2x")."""
import math
import os

import cairo

from artwork import OUT, cross, rounded, write


HEADER_TOP = (0.96, 0.96, 0.97)
HEADER_BOTTOM = (0.84, 0.85, 0.87)
BODY = (0.91, 0.92, 0.93)
EDGE = (0.55, 0.57, 0.60)
WELL_EDGE = (0.70, 0.72, 0.75)
BUTTON_TOP = (0.36, 0.45, 0.58)
BUTTON_BOTTOM = (0.17, 0.24, 0.35)
# The header ends just above the text: the text view starts 60 points down in portrait and 50 in
# landscape, the buttons and title sit in the band above it.
PORTRAIT_HEADER = 52
LANDSCAPE_HEADER = 45
RADIUS = 10


def panel(header):
    """A rounded panel: a light header band for the title and buttons over a gray body holding a
    white well for the text, the counter and the picture."""
    def draw(cr, w, h):
        rounded(cr, 0.5, 0.5, w - 1, h - 1, RADIUS)
        cr.save()
        cr.clip_preserve()
        cr.set_source_rgb(*BODY)
        cr.fill_preserve()
        band = cairo.LinearGradient(0, 0, 0, header)
        band.add_color_stop_rgb(0, *HEADER_TOP)
        band.add_color_stop_rgb(1, *HEADER_BOTTOM)
        cr.rectangle(0, 0, w, header)
        cr.set_source(band)
        cr.fill()
        cr.set_source_rgba(1, 1, 1, 0.9)
        cr.set_line_width(1)
        cr.move_to(0, 1.5)
        cr.line_to(w, 1.5)
        cr.stroke()
        cr.set_source_rgb(*WELL_EDGE)
        cr.move_to(0, header + 0.5)
        cr.line_to(w, header + 0.5)
        cr.stroke()
        cr.restore()
        cr.set_source_rgb(*EDGE)
        cr.set_line_width(1)
        cr.stroke()
        # The well: white with a hairline inside its edge and a little shade along its top.
        well_top = header + 5
        rounded(cr, 8.5, well_top + 0.5, w - 17, h - well_top - 9, 6)
        cr.set_source_rgb(1, 1, 1)
        cr.fill_preserve()
        cr.set_source_rgb(*WELL_EDGE)
        cr.stroke()
        shade = cairo.LinearGradient(0, well_top + 1, 0, well_top + 5)
        shade.add_color_stop_rgba(0, 0, 0, 0, 0.12)
        shade.add_color_stop_rgba(1, 0, 0, 0, 0)
        cr.rectangle(10, well_top + 1, w - 20, 4)
        cr.set_source(shade)
        cr.fill()
    return draw


def button(cr, w, h):
    """A dark slate face under white bold titles, lit from above."""
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 5)
    face = cairo.LinearGradient(0, 0, 0, h)
    face.add_color_stop_rgb(0, *BUTTON_TOP)
    face.add_color_stop_rgb(1, *BUTTON_BOTTOM)
    cr.set_source(face)
    cr.fill_preserve()
    cr.set_source_rgb(0.12, 0.16, 0.24)
    cr.set_line_width(1)
    cr.stroke()
    rounded(cr, 1.5, 1.5, w - 3, h / 2 - 1, 4)
    cr.set_source_rgba(1, 1, 1, 0.14)
    cr.fill()


def delete(cr, w, h):
    """The clear-text button: a small gray disc with a white cross, light enough to sit beside
    the counter in the well."""
    cx, cy = w / 2, h / 2
    cr.arc(cx, cy, 8, 0, 2 * math.pi)
    cr.set_source_rgb(0.62, 0.64, 0.67)
    cr.fill()
    cr.set_source_rgb(1, 1, 1)
    cross(cr, cx, cy, 3.2, 1.8)


def badge(radius):
    """A black disc in a white ring with a white cross: it shows on a picture and off it."""
    def draw(cr, w, h):
        cx, cy = w / 2, h / 2
        cr.arc(cx, cy + 0.5, radius + 0.5, 0, 2 * math.pi)
        cr.set_source_rgba(0, 0, 0, 0.35)
        cr.fill()
        cr.arc(cx, cy, radius, 0, 2 * math.pi)
        cr.set_source_rgb(1, 1, 1)
        cr.fill()
        cr.arc(cx, cy, radius - 2, 0, 2 * math.pi)
        cr.set_source_rgb(0.1, 0.1, 0.1)
        cr.fill()
        cr.set_source_rgb(1, 1, 1)
        cross(cr, cx, cy, radius * 0.38, 2)
    return draw


def write_in_bundle(path, width, height, draw):
    """write() into a folder of the bundle, made when missing."""
    folder = os.path.join(OUT, os.path.dirname(path))
    os.makedirs(folder, exist_ok=True)
    write(path, width, height, draw)


write("bg", 288, 335, panel(PORTRAIT_HEADER))
write("bg_land", 448, 280, panel(LANDSCAPE_HEADER))
write("btn", 48, 30, button)
write("delete", 30, 30, delete)
write("close", 30, 30, badge(11))
write_in_bundle("LirraMicroblog.bundle/images/close", 29, 29, badge(11))

#!/usr/bin/env python3
"""Draws the Tuno login dialog's images into resources/: the title bar across the dialog's top
("title_btn.png", 320 x 32, a calm blue that the white bold title reads well on; the dialog
stretches it to its width and to the title's height, so it holds no detail that stretching would
spoil), and the close button at the bar's right end: its round face ("closeimg.png", 25 x 25,
stretched to the button) and the cross on it ("close_btn_src_normal.png", 13 x 13, drawn at its
size). Each image is written at its point size and twice that ("@2x")."""
import math

import cairo

from artwork import cross, write


BAR_TOP = (0.29, 0.48, 0.73)
BAR_BOTTOM = (0.17, 0.35, 0.60)
BAR_EDGE = (0.10, 0.24, 0.45)
FACE_TOP = (0.22, 0.40, 0.65)
FACE_BOTTOM = (0.11, 0.26, 0.48)


def title_bar(cr, w, h):
    """A vertical blue gradient with a light line along the top and a dark one along the
    bottom, so the bar stays a bar however wide it is stretched."""
    band = cairo.LinearGradient(0, 0, 0, h)
    band.add_color_stop_rgb(0, *BAR_TOP)
    band.add_color_stop_rgb(1, *BAR_BOTTOM)
    cr.rectangle(0, 0, w, h)
    cr.set_source(band)
    cr.fill()
    cr.set_line_width(1)
    cr.set_source_rgba(1, 1, 1, 0.25)
    cr.move_to(0, 0.5)
    cr.line_to(w, 0.5)
    cr.stroke()
    cr.set_source_rgb(*BAR_EDGE)
    cr.move_to(0, h - 0.5)
    cr.line_to(w, h - 0.5)
    cr.stroke()


def close_face(cr, w, h):
    """A darker blue disc in a thin white ring: it stands out on the bar without shouting."""
    cx, cy = w / 2, h / 2
    radius = min(w, h) / 2 - 1
    cr.arc(cx, cy, radius, 0, 2 * math.pi)
    cr.set_source_rgba(1, 1, 1, 0.85)
    cr.fill()
    face = cairo.LinearGradient(0, cy - radius, 0, cy + radius)
    face.add_color_stop_rgb(0, *FACE_TOP)
    face.add_color_stop_rgb(1, *FACE_BOTTOM)
    cr.arc(cx, cy, radius - 1.5, 0, 2 * math.pi)
    cr.set_source(face)
    cr.fill()


def close_cross(cr, w, h):
    """A white cross with round ends on a clear ground."""
    arm = min(w, h) / 2 - 2.5
    cx, cy = w / 2, h / 2
    cr.set_source_rgb(1, 1, 1)
    cross(cr, cx, cy, arm, 2)


write("title_btn", 320, 32, title_bar)
write("closeimg", 25, 25, close_face)
write("close_btn_src_normal", 13, 13, close_cross)

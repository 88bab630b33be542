#!/usr/bin/env python3
"""Draws the account-connect screen's back button into resources/: a rounded key with a left
chevron, for the dark bar across the screen's top ("backBtnImg.png", 50 x 30), and the same key
pressed, darker and sunk by half a point ("backBtnImg_down.png"). The key is light on the bar so
that it reads as the way out; the pressed one answers the finger without changing shape. Each
image is written at its point size and twice that ("@2x")."""
import cairo

from artwork import rounded, write

FACE_TOP = (0.36, 0.47, 0.58)
FACE_BOTTOM = (0.24, 0.33, 0.43)
PRESSED_TOP = (0.18, 0.25, 0.33)
PRESSED_BOTTOM = (0.13, 0.19, 0.26)
EDGE = (0.09, 0.13, 0.18)


def key(top, bottom, sink):
    def draw(cr, w, h):
        rounded(cr, 1, 1 + sink, w - 2, h - 2 - sink, 6)
        face = cairo.LinearGradient(0, 0, 0, h)
        face.add_color_stop_rgb(0, *top)
        face.add_color_stop_rgb(1, *bottom)
        cr.set_source(face)
        cr.fill_preserve()
        cr.set_line_width(1)
        cr.set_source_rgb(*EDGE)
        cr.stroke()
        # The chevron and its stem: a left arrow, white, round ends.
        cy = h / 2 + sink / 2
        cr.set_source_rgb(1, 1, 1)
        cr.set_line_width(2.5)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.move_to(w / 2 + 1, cy - 7)
        cr.line_to(w / 2 - 6, cy)
        cr.line_to(w / 2 + 1, cy + 7)
        cr.move_to(w / 2 - 6, cy)
        cr.line_to(w / 2 + 9, cy)
        cr.stroke()
    return draw


write("backBtnImg", 50, 30, key(FACE_TOP, FACE_BOTTOM, 0))
write("backBtnImg_down", 50, 30, key(PRESSED_TOP, PRESSED_BOTTOM, 0.5))

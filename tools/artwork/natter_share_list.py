#!/usr/bin/env python3
"""Draws the three row icons of the chat-app share list into resources/, 30 x 30 points each on
the list's dark slate rows: a gold star on a round badge for sharing the charge rating
("natter_rating.png"), an app tile with a price tag crossed out for the free-for-a-while app
("natter_app.png") and a charging battery for the maker's battery app ("natter_battery.png").
Each sits on a rounded tile of its own colour so the three rows tell apart at a glance, with
white line work that stays legible on the dark table. Each image is written at its point size
and twice that ("@2x")."""
import math

import cairo

from artwork import bolt_path, rounded, star_path, write

SIZE = 30


def tile(cr, top, bottom):
    rounded(cr, 1, 1, SIZE - 2, SIZE - 2, 7)
    face = cairo.LinearGradient(0, 0, 0, SIZE)
    face.add_color_stop_rgb(0, *top)
    face.add_color_stop_rgb(1, *bottom)
    cr.set_source(face)
    cr.fill()


def rating(cr, w, h):
    tile(cr, (0.98, 0.62, 0.20), (0.86, 0.40, 0.10))
    cr.arc(w / 2, h / 2, 10, 0, 2 * math.pi)
    cr.set_source_rgba(1, 1, 1, 0.22)
    cr.fill()
    star_path(cr, w / 2, h / 2 + 0.5, 8.5, 3.6)
    cr.set_source_rgb(1.0, 0.93, 0.55)
    cr.fill_preserve()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(1)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.stroke()


def app(cr, w, h):
    tile(cr, (0.30, 0.70, 0.98), (0.13, 0.45, 0.86))
    # The app's own tile, white outline, with a tag hanging from its corner.
    rounded(cr, 7, 7, 13, 13, 3.5)
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(1.8)
    cr.stroke()
    cr.save()
    cr.translate(19, 19)
    cr.rotate(-math.pi / 4)
    cr.move_to(-5, -3.5)
    cr.line_to(3, -3.5)
    cr.line_to(6.5, 0)
    cr.line_to(3, 3.5)
    cr.line_to(-5, 3.5)
    cr.close_path()
    cr.set_source_rgb(1.0, 0.85, 0.25)
    cr.fill()
    cr.arc(2.2, 0, 1.1, 0, 2 * math.pi)
    cr.set_source_rgb(0.13, 0.45, 0.86)
    cr.fill()
    cr.restore()
    # The price struck out: free for now.
    cr.move_to(15, 26)
    cr.line_to(26, 15)
    cr.set_source_rgb(0.85, 0.15, 0.15)
    cr.set_line_width(1.6)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.stroke()


def battery(cr, w, h):
    tile(cr, (0.40, 0.82, 0.38), (0.18, 0.60, 0.22))
    rounded(cr, 6, 9, 16, 12, 2.5)
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(1.8)
    cr.stroke()
    rounded(cr, 22.5, 12.5, 2.5, 5, 1)
    cr.fill()
    # The charge bolt inside the cell.
    cr.save()
    cr.translate(8.5, 9.5)
    cr.scale(0.55, 0.55)
    bolt_path(cr)
    cr.restore()
    cr.set_source_rgb(1.0, 0.95, 0.45)
    cr.fill()


write("natter_rating", SIZE, SIZE, rating)
write("natter_app", SIZE, SIZE, app)
write("natter_battery", SIZE, SIZE, battery)

#!/usr/bin/env python3
"""Draws the share pickers' images into resources/: the item buttons (57 x 57, one per channel:
a rounded tile in the channel's colour with a white sign), the smaller pictures of the
share-account settings rows (29 x 29, the same tiles), the pop-up's background
("share_panel_background", stretched from its left 4 and top 140 points) and its cancel button
("share_cancel"), the panel's background ("detail_nt_bg_img", caps 4 and 30) and cancel button
("detail_nt_cancel_img"), and the light that turns behind the full-screen panel's icon
("share_light_bg", faint rays, so the white texts over it stay legible). Each image is written at
its point size and twice that ("@2x")."""
import math

import cairo

from artwork import rounded, star_path, write
from channel_tiles import sign_balloon, sign_link, sign_post, tile


SLATE_TOP = (0.20, 0.23, 0.28)
SLATE_BOTTOM = (0.11, 0.13, 0.16)
BUTTON_TOP = (0.42, 0.45, 0.50)
BUTTON_BOTTOM = (0.27, 0.30, 0.35)

LIRRA = (0.84, 0.30, 0.22)
PENNON = (0.16, 0.47, 0.74)
TUNO = (0.93, 0.62, 0.13)
MESSAGE = (0.26, 0.63, 0.28)
LINK = (0.25, 0.38, 0.70)
POST = (0.13, 0.58, 0.70)


def sign_pennon(cr, colour):
    """A pennant on its pole."""
    cr.rectangle(4, 2, 2, 17)
    cr.fill()
    cr.move_to(6, 2.5)
    cr.line_to(17.5, 6.5)
    cr.line_to(6, 10.5)
    cr.close_path()
    cr.fill()


def sign_tuno(cr, colour):
    """A five-pointed star: a space of one's own."""
    star_path(cr, 10, 10.5, 9, 3.8)
    cr.fill()


def sign_message(cr, colour):
    """A rectangular text balloon with three lines."""
    rounded(cr, 1.5, 3, 17, 11.5, 3)
    cr.move_to(5, 14)
    cr.line_to(4.5, 18.5)
    cr.line_to(9.5, 14)
    cr.close_path()
    cr.fill()
    cr.set_source_rgb(*colour)
    for y in (6, 8.7, 11.4):
        cr.rectangle(4.5, y - 0.6, 11 if y < 11 else 7, 1.2)
    cr.fill()


def slate(cr, w, h):
    """A dark slate ground with a light top line: it stays one colour where it is stretched."""
    band = cairo.LinearGradient(0, 0, 0, h)
    band.add_color_stop_rgb(0, *SLATE_TOP)
    band.add_color_stop_rgb(1, *SLATE_BOTTOM)
    cr.rectangle(0, 0, w, h)
    cr.set_source(band)
    cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.18)
    cr.rectangle(0, 0, w, 1)
    cr.fill()


def pop_background(cr, w, h):
    """The pop-up's ground: flat below the stretched top so the cancel button rests on calm
    colour."""
    cr.set_source_rgb(*SLATE_BOTTOM)
    cr.rectangle(0, 0, w, h)
    cr.fill()
    band = cairo.LinearGradient(0, 0, 0, 140)
    band.add_color_stop_rgb(0, *SLATE_TOP)
    band.add_color_stop_rgb(1, *SLATE_BOTTOM)
    cr.rectangle(0, 0, w, 140)
    cr.set_source(band)
    cr.fill()
    cr.set_source_rgba(1, 1, 1, 0.18)
    cr.rectangle(0, 0, w, 1)
    cr.fill()


def cancel_button(cr, w, h):
    """A grey pill with a light rim; the white title reads on it at better than 4.5 to 1."""
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, *BUTTON_TOP)
    gradient.add_color_stop_rgb(1, *BUTTON_BOTTOM)
    rounded(cr, 1, 1, w - 2, h - 2, 8)
    cr.set_source(gradient)
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(1, 1, 1, 0.3)
    cr.stroke()


def light(cr, w, h):
    """Twelve faint rays and a soft glow from the middle; nothing in it outshines the white
    texts laid over it."""
    cx, cy = w / 2, h / 2
    radius = min(w, h) / 2
    for i in range(12):
        angle = i * math.pi / 6
        cr.move_to(cx, cy)
        cr.arc(cx, cy, radius, angle - math.pi / 28, angle + math.pi / 28)
        cr.close_path()
    rays = cairo.RadialGradient(cx, cy, 0, cx, cy, radius)
    rays.add_color_stop_rgba(0, 1, 1, 1, 0.22)
    rays.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(rays)
    cr.fill()
    glow = cairo.RadialGradient(cx, cy, 0, cx, cy, radius * 0.6)
    glow.add_color_stop_rgba(0, 0.6, 0.85, 1, 0.25)
    glow.add_color_stop_rgba(1, 0.6, 0.85, 1, 0)
    cr.arc(cx, cy, radius * 0.6, 0, 2 * math.pi)
    cr.set_source(glow)
    cr.fill()


CHANNELS = (("lirra", LIRRA, sign_balloon), ("pennon", PENNON, sign_pennon),
            ("tuno", TUNO, sign_tuno))
OTHERS = (("message", MESSAGE, sign_message), ("link", LINK, sign_link),
          ("post", POST, sign_post))

for name, colour, sign in CHANNELS + OTHERS:
    write(f"share_item_{name}", 57, 57, tile(colour, sign, 0.62, 0.35))
for name, colour, sign in CHANNELS:
    write(f"share_setting_{name}", 29, 29, tile(colour, sign, 0.62, 0.35))
write("share_panel_background", 320, 183, pop_background)
write("share_cancel", 228, 46, cancel_button)
write("detail_nt_bg_img", 320, 64, slate)
write("detail_nt_cancel_img", 286, 47, cancel_button)
write("share_light_bg", 320, 320, light)

#!/usr/bin/env python3
"""Draws the milestone share card's images into resources/:

The two full-screen backgrounds (320 x 568): "fsStorageClean" in the storage screen's blue with a
storage badge, "fsMemoryBoost" in the memory screen's green with the boost bolt. Each badge sits
at (176, 152) inside a ring of light; the card's stars arc round its left side 90 points out, and
a sprig of leaves answers them on the right. Below the badge the ground is calm and darkens
downwards, so the white lines, the prompt and the channel titles read on it, and a card that is
stretched or squeezed below its top keeps one look.

The gold star the card lights for a milestone's rank ("fsStar", 34 x 34).

The channel icons (55 x 55, rounded tiles with a white sign): "detail_share_lirra" (a speech
balloon), "detail_share_ntf" (three friends), "detail_share_nt" (a chat balloon),
"fsFacebook" (chain links: a shared link) and "fsTwitter" (a paper plane: a short post).

The app's icon once more under the name the milestone share asks for as its thumbnail ("icon").

Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

import cairo

import app_icon
from artwork import bolt_path, rounded, star_path, write
from channel_tiles import shade, sign_balloon, sign_link, sign_post, tile
from quick_boost import sparkle

WIDTH, HEIGHT = 320, 568
BADGE = (176, 152)
BADGE_RADIUS = 56
STAR_RING = 90

STORAGE = ((0.12, 0.45, 0.80), (0.07, 0.30, 0.60), (0.04, 0.17, 0.38))
MEMORY = ((0.05, 0.60, 0.33), (0.03, 0.42, 0.23), (0.02, 0.25, 0.14))
GOLD = (1.0, 0.82, 0.30)
GOLD_DEEP = (0.93, 0.58, 0.10)

LIRRA = (0.84, 0.30, 0.22)
NATTER = (0.50, 0.36, 0.78)
NATTER_FRIENDS = (0.88, 0.48, 0.18)
LINK = (0.25, 0.38, 0.70)
POST = (0.13, 0.58, 0.70)


# ---- The backgrounds ----

def ground(cr, w, h, colours):
    top, middle, bottom = colours
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, *top)
    gradient.add_color_stop_rgb(0.45, *middle)
    gradient.add_color_stop_rgb(1, *bottom)
    cr.rectangle(0, 0, w, h)
    cr.set_source(gradient)
    cr.fill()


def halo(cr):
    """Soft rays and a glow round the badge."""
    cx, cy = BADGE
    radius = 150
    for i in range(16):
        angle = i * math.pi / 8
        cr.move_to(cx, cy)
        cr.arc(cx, cy, radius, angle - math.pi / 40, angle + math.pi / 40)
        cr.close_path()
    rays = cairo.RadialGradient(cx, cy, 0, cx, cy, radius)
    rays.add_color_stop_rgba(0, 1, 1, 1, 0.18)
    rays.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(rays)
    cr.fill()
    glow = cairo.RadialGradient(cx, cy, BADGE_RADIUS * 0.8, cx, cy, BADGE_RADIUS * 1.7)
    glow.add_color_stop_rgba(0, 1, 1, 1, 0.25)
    glow.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.arc(cx, cy, BADGE_RADIUS * 1.7, 0, 2 * math.pi)
    cr.set_source(glow)
    cr.fill()


def badge(cr, colours):
    """A white disc with a coloured inner face and a thin gold rim."""
    cx, cy = BADGE
    cr.arc(cx, cy, BADGE_RADIUS, 0, 2 * math.pi)
    cr.set_source_rgb(1, 1, 1)
    cr.fill()
    cr.arc(cx, cy, BADGE_RADIUS - 3, 0, 2 * math.pi)
    cr.set_source_rgb(*GOLD)
    cr.set_line_width(1.5)
    cr.stroke()
    face = cairo.LinearGradient(0, cy - BADGE_RADIUS, 0, cy + BADGE_RADIUS)
    face.add_color_stop_rgb(0, *shade(colours[0], 1.1))
    face.add_color_stop_rgb(1, *colours[1])
    cr.arc(cx, cy, BADGE_RADIUS - 7, 0, 2 * math.pi)
    cr.set_source(face)
    cr.fill()


def leaf(cr, x, y, angle, length):
    cr.save()
    cr.translate(x, y)
    cr.rotate(angle)
    cr.move_to(0, 0)
    cr.curve_to(length * 0.3, -length * 0.28, length * 0.7, -length * 0.28, length, 0)
    cr.curve_to(length * 0.7, length * 0.28, length * 0.3, length * 0.28, 0, 0)
    cr.close_path()
    cr.restore()


def sprig(cr):
    """Leaves on an arc round the badge's right side, mirroring where the stars stand."""
    cx, cy = BADGE
    cr.set_source_rgba(1, 1, 1, 0.55)
    cr.set_line_width(1.6)
    cr.arc(cx, cy, STAR_RING - 8, math.radians(-48), math.radians(58))
    cr.stroke()
    for i in range(7):
        angle = math.radians(-42 + i * 16)
        x = cx + (STAR_RING - 8) * math.cos(angle)
        y = cy + (STAR_RING - 8) * math.sin(angle)
        tangent = angle - math.pi / 2
        leaf(cr, x, y, tangent - 0.5, 13)
        leaf(cr, x, y, tangent + math.pi + 0.5 - math.pi * 2, 11)
        cr.fill()


def storage_sign(cr):
    """Three stacked storage discs, the top one shining: room made on the phone."""
    cx, cy = BADGE
    for i, y in enumerate((cy + 16, cy + 2, cy - 12)):
        cr.save()
        cr.translate(cx, y)
        cr.scale(1, 0.38)
        cr.arc(0, 0, 26, 0, math.pi)
        cr.restore()
        cr.line_to(cx - 26, y - 9)
        cr.save()
        cr.translate(cx, y - 9)
        cr.scale(1, 0.38)
        cr.arc_negative(0, 0, 26, math.pi, 0)
        cr.restore()
        cr.close_path()
        cr.set_source_rgba(1, 1, 1, 0.75 + 0.1 * i)
        cr.fill()
        cr.save()
        cr.translate(cx, y - 9)
        cr.scale(1, 0.38)
        cr.arc(0, 0, 26, 0, 2 * math.pi)
        cr.restore()
        cr.set_source_rgba(1, 1, 1, 1)
        cr.fill_preserve()
        cr.set_source_rgba(0, 0, 0, 0.15)
        cr.set_line_width(1)
        cr.stroke()
    sparkle(cr, cx + 22, cy - 30, 9, 1)
    sparkle(cr, cx - 27, cy - 24, 5, 0.9)


def memory_sign(cr):
    """The boost bolt, large, with a spark at its tip."""
    cx, cy = BADGE
    cr.save()
    cr.translate(cx - 30, cy - 30)
    cr.scale(3, 3)
    bolt_path(cr)
    cr.restore()
    cr.set_source_rgb(1, 1, 1)
    cr.fill()
    sparkle(cr, cx + 24, cy - 28, 8, 1)


def footing(cr, w, h):
    """A faint line across the card over the channel row, the same on every screen height."""
    cr.set_source_rgba(1, 1, 1, 0.10)
    cr.rectangle(24, 268, w - 48, 1)
    cr.fill()


def card_background(colours, sign):
    def draw(cr, w, h):
        ground(cr, w, h, colours)
        halo(cr)
        sprig(cr)
        badge(cr, colours)
        sign(cr)
        footing(cr, w, h)
    return draw


# ---- The star ----

def star(cr, w, h):
    cx, cy = w / 2, h / 2 + 1
    glow = cairo.RadialGradient(cx, cy, 0, cx, cy, w / 2)
    glow.add_color_stop_rgba(0, *GOLD, 0.5)
    glow.add_color_stop_rgba(1, *GOLD, 0)
    cr.arc(cx, cy, w / 2, 0, 2 * math.pi)
    cr.set_source(glow)
    cr.fill()
    star_path(cr, cx, cy, 14, 6)
    fill = cairo.LinearGradient(0, cy - 14, 0, cy + 12)
    fill.add_color_stop_rgb(0, 1.0, 0.93, 0.55)
    fill.add_color_stop_rgb(1, *GOLD_DEEP)
    cr.set_source(fill)
    cr.fill_preserve()
    cr.set_source_rgba(0.6, 0.35, 0.05, 0.8)
    cr.set_line_width(1)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.stroke()


# ---- The channel icons ----

def sign_natter(cr, colour):
    """A square chat balloon with three dots: a chat."""
    rounded(cr, 1.5, 3, 17, 12, 4)
    cr.move_to(12, 14)
    cr.line_to(15.5, 18.5)
    cr.line_to(15.5, 14)
    cr.close_path()
    cr.fill()
    cr.set_source_rgb(*colour)
    for x in (6, 10, 14):
        cr.arc(x, 9, 1.3, 0, 2 * math.pi)
        cr.fill()


def sign_friends(cr, colour):
    """Three friends side by side, the middle one in front: the friends' timeline."""
    for x, y, r, alpha in ((4.5, 7, 2.6, 0.8), (15.5, 7, 2.6, 0.8), (10, 6, 3.3, 1)):
        cr.set_source_rgba(1, 1, 1, alpha)
        cr.arc(x, y, r, 0, 2 * math.pi)
        cr.fill()
        cr.save()
        cr.translate(x, y + r + 6.5)
        cr.scale(1, 0.9)
        cr.arc(0, 0, r * 1.75, math.pi, 2 * math.pi)
        cr.restore()
        cr.close_path()
        cr.fill()


def main():
    write("fsStorageClean", WIDTH, HEIGHT, card_background(STORAGE, storage_sign))
    write("fsMemoryBoost", WIDTH, HEIGHT, card_background(MEMORY, memory_sign))
    write("fsStar", 34, 34, star)
    write("detail_share_lirra", 55, 55, tile(LIRRA, sign_balloon, 0.6, 0.45))
    write("detail_share_ntf", 55, 55, tile(NATTER_FRIENDS, sign_friends, 0.6, 0.45))
    write("detail_share_nt", 55, 55, tile(NATTER, sign_natter, 0.6, 0.45))
    write("fsFacebook", 55, 55, tile(LINK, sign_link, 0.6, 0.45))
    write("fsTwitter", 55, 55, tile(POST, sign_post, 0.6, 0.45))
    write("icon", app_icon.SIDE, app_icon.SIDE, app_icon.icon)


if __name__ == "__main__":
    main()

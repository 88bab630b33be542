#!/usr/bin/env python3
"""Draws the quick-boost screen's images into resources/: the night background ("boostNowBg",
320 x 568), the resting broom with its glow and stars ("broomStay" 125 x 212, "broomStayLight"
320 x 275, "broomStayStar" 122 x 177), the flying broom in two beats with its trail of stars
("broomMoving1", "broomMoving2", "broomMovingStar", each 125 x 365), the magic wand ("magicWand",
216 x 168), the button to the other features ("useOthersButton", "useOthersButtonPressed",
154 x 58) and the strip of the tip over a busy screen ("noTapBoostTipBackground", 252 x 30).
Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math
import random

import cairo

from artwork import rounded, write


NIGHT_TOP = (0x0B / 255, 0x1A / 255, 0x3F / 255)
NIGHT_BOTTOM = (0x1E / 255, 0x4E / 255, 0x8C / 255)
GOLD = (1.0, 0.84, 0.35)
STICK = (0.55, 0.33, 0.16)
STICK_DARK = (0.36, 0.2, 0.09)
STRAW = (0.95, 0.75, 0.3)
STRAW_DARK = (0.78, 0.55, 0.18)
BAND = (0.75, 0.12, 0.12)
GREEN = (0x2E / 255, 0x9D / 255, 0x52 / 255)


def sparkle(cr, x, y, r, alpha):
    """A four-pointed star with a soft halo."""
    halo = cairo.RadialGradient(x, y, 0, x, y, r * 1.6)
    halo.add_color_stop_rgba(0, 1, 1, 0.9, 0.55 * alpha)
    halo.add_color_stop_rgba(1, 1, 1, 0.9, 0)
    cr.set_source(halo)
    cr.arc(x, y, r * 1.6, 0, 2 * math.pi)
    cr.fill()
    cr.move_to(x, y - r)
    for dx, dy in ((0.18, -0.18), (r, 0), (0.18, 0.18), (0, r), (-0.18, 0.18), (-r, 0),
                   (-0.18, -0.18), (0, -r)):
        if abs(dx) < 1 and abs(dy) < 1:
            cr.line_to(x + dx * r, y + dy * r)
        else:
            cr.line_to(x + dx, y + dy)
    cr.close_path()
    cr.set_source_rgba(1, 0.97, 0.8, alpha)
    cr.fill()


def background(cr, w, h):
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, *NIGHT_TOP)
    gradient.add_color_stop_rgb(1, *NIGHT_BOTTOM)
    cr.set_source(gradient)
    cr.paint()
    rng = random.Random(7)
    for _ in range(70):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.7)
        cr.set_source_rgba(1, 1, 1, rng.uniform(0.2, 0.7))
        cr.arc(x, y, rng.uniform(0.4, 1.2), 0, 2 * math.pi)
        cr.fill()
    # A low hill the broom stands on.
    cr.move_to(0, h - 70)
    cr.curve_to(w * 0.3, h - 105, w * 0.7, h - 105, w, h - 70)
    cr.line_to(w, h)
    cr.line_to(0, h)
    cr.close_path()
    cr.set_source_rgba(0.04, 0.1, 0.22, 0.9)
    cr.fill()


def broom(cr, cx, top, length, bristle_len, spread, tilt):
    """An upright broom whose stick starts at (cx, top), turned by `tilt` radians about its
    bristles' top."""
    cr.save()
    pivot_y = top + length
    cr.translate(cx, pivot_y)
    cr.rotate(tilt)
    # The stick.
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_width(7)
    cr.set_source_rgb(*STICK_DARK)
    cr.move_to(0, -length)
    cr.line_to(0, 4)
    cr.stroke()
    cr.set_line_width(4)
    cr.set_source_rgb(*STICK)
    cr.move_to(-1, -length)
    cr.line_to(-1, 4)
    cr.stroke()
    # The bristles: a fan of straws, darker at the back.
    cr.move_to(-9, 0)
    cr.line_to(9, 0)
    cr.line_to(spread / 2, bristle_len)
    cr.curve_to(spread / 4, bristle_len + 6, -spread / 4, bristle_len + 6, -spread / 2,
                bristle_len)
    cr.close_path()
    gradient = cairo.LinearGradient(0, 0, 0, bristle_len)
    gradient.add_color_stop_rgb(0, *STRAW)
    gradient.add_color_stop_rgb(1, *STRAW_DARK)
    cr.set_source(gradient)
    cr.fill()
    cr.set_line_width(0.8)
    cr.set_source_rgba(*STRAW_DARK, 0.9)
    for i in range(9):
        f = (i + 0.5) / 9 - 0.5
        cr.move_to(f * 16, 2)
        cr.line_to(f * spread, bristle_len + 2)
        cr.stroke()
    # The band that ties them.
    cr.rectangle(-11, 2, 22, 7)
    cr.set_source_rgb(*BAND)
    cr.fill()
    cr.restore()


def broom_stay(cr, w, h):
    # The bristles' rounded ends stay a few points above the image's bottom edge.
    broom(cr, w / 2, 6, 126, 70, 56, 0)


def broom_stay_light(cr, w, h):
    # Centred and small enough to have faded out before every edge: the glow stands over the
    # sky, where a straight edge would show.
    radius = min(w, h) / 2 - 2
    glow = cairo.RadialGradient(w / 2, h / 2, 0, w / 2, h / 2, radius)
    glow.add_color_stop_rgba(0, *GOLD, 0.75)
    glow.add_color_stop_rgba(0.45, *GOLD, 0.25)
    glow.add_color_stop_rgba(1, *GOLD, 0)
    cr.set_source(glow)
    cr.paint()


def stars(cr, w, h):
    # Each halo (1.6 times the star) stays inside the image. Over the wand, the result text
    # stands from x 100 and y 10 to 50 of this image: no star there, or it covers the first
    # letter or digit.
    for x, y, r, a in ((18, 30, 9, 0.95), (82, 38, 7, 0.85), (12, 110, 6, 0.8),
                       (104, 95, 10, 0.95), (60, 9, 5, 0.7), (104, 160, 6, 0.75),
                       (20, 163, 8, 0.85)):
        sparkle(cr, x, y, r, a)


def moving_stars(cr, w, h):
    # The trail the broom leaves below it.
    rng = random.Random(11)
    for i in range(26):
        y = 190 + i * 6.5 + rng.uniform(-4, 4)
        spread = 10 + i * 1.6
        x = w / 2 + rng.uniform(-spread, spread)
        sparkle(cr, x, y, rng.uniform(2.5, 6.5), max(0.25, 1 - i / 30))


def broom_moving(beat):
    def draw(cr, w, h):
        broom(cr, w / 2, 10, 118, 64, 50 if beat == 1 else 62, -0.06 if beat == 1 else 0.06)
        # A whoosh on each side of the bristles.
        cr.set_line_width(1.5)
        cr.set_source_rgba(1, 1, 1, 0.55)
        side = 1 if beat == 1 else -1
        for k in (0, 1):
            x = w / 2 + side * (34 + 8 * k)
            cr.move_to(x, 150 + 10 * k)
            cr.line_to(x + side * 4, 200 + 10 * k)
            cr.stroke()
    return draw


def magic_wand(cr, w, h):
    # The wand runs from its star near the upper left down to its handle at the lower right.
    tip_x, tip_y, end_x, end_y = 62, 70, 200, 156
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_width(9)
    cr.set_source_rgb(0.12, 0.12, 0.16)
    cr.move_to(tip_x, tip_y)
    cr.line_to(end_x, end_y)
    cr.stroke()
    cr.set_line_width(9)
    cr.set_source_rgb(0.95, 0.95, 0.95)
    cr.move_to(end_x - 0.16 * (end_x - tip_x), end_y - 0.16 * (end_y - tip_y))
    cr.line_to(end_x, end_y)
    cr.stroke()
    glow = cairo.RadialGradient(tip_x, tip_y, 0, tip_x, tip_y, 46)
    glow.add_color_stop_rgba(0, *GOLD, 0.8)
    glow.add_color_stop_rgba(1, *GOLD, 0)
    cr.set_source(glow)
    cr.arc(tip_x, tip_y, 46, 0, 2 * math.pi)
    cr.fill()
    # A five-pointed star at the tip.
    cr.save()
    cr.translate(tip_x, tip_y)
    cr.move_to(0, -20)
    for i in range(1, 10):
        r = 20 if i % 2 == 0 else 8.5
        a = -math.pi / 2 + i * math.pi / 5
        cr.line_to(r * math.cos(a), r * math.sin(a))
    cr.close_path()
    cr.set_source_rgb(*GOLD)
    cr.fill_preserve()
    cr.set_line_width(1.2)
    cr.set_source_rgb(0.85, 0.6, 0.1)
    cr.stroke()
    cr.restore()


def others_button(pressed):
    def draw(cr, w, h):
        rounded(cr, 5, 8, w - 10, h - 16, (h - 16) / 2)
        top = tuple(c * (0.85 if pressed else 1.1) for c in GREEN)
        bottom = tuple(c * (0.65 if pressed else 0.85) for c in GREEN)
        gradient = cairo.LinearGradient(0, 8, 0, h - 8)
        gradient.add_color_stop_rgb(0, *[min(1, c) for c in top])
        gradient.add_color_stop_rgb(1, *bottom)
        cr.set_source(gradient)
        cr.fill_preserve()
        cr.set_line_width(2)
        cr.set_source_rgba(1, 1, 1, 0.6 if pressed else 0.85)
        cr.stroke()
    return draw


def tip_background(cr, w, h):
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 8)
    cr.set_source_rgba(0, 0, 0, 0.72)
    cr.fill()
    # An "i" in a circle where the text leaves room on the left.
    cr.arc(16, h / 2, 9, 0, 2 * math.pi)
    cr.set_source_rgb(*GOLD)
    cr.fill()
    cr.set_source_rgb(0.1, 0.1, 0.1)
    cr.arc(16, h / 2 - 4.5, 1.6, 0, 2 * math.pi)
    cr.fill()
    cr.rectangle(14.6, h / 2 - 1.5, 2.8, 7.5)
    cr.fill()


def main():
    write("boostNowBg", 320, 568, background)
    write("broomStay", 125, 212, broom_stay)
    write("broomStayLight", 320, 275, broom_stay_light)
    write("broomStayStar", 122, 177, stars)
    write("broomMovingStar", 125, 365, moving_stars)
    write("broomMoving1", 125, 365, broom_moving(1))
    write("broomMoving2", 125, 365, broom_moving(2))
    write("magicWand", 216, 168, magic_wand)
    write("useOthersButton", 154, 58, others_button(False))
    write("useOthersButtonPressed", 154, 58, others_button(True))
    write("noTapBoostTipBackground", 252, 30, tip_background)


if __name__ == "__main__":
    main()

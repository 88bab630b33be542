#!/usr/bin/env python3
"""Draws the shortcut guide's images into resources/ (the night background "boostNowBg" is the
quick boost's).

Page one: the broom in its two looks, sweeping left and right under a halo of stars
("boostNowGuideBroom1", "boostNowGuideBroom2", 190 x 190), and a home screen's dock holding the
quick-boost icon under a magnifier, its name in the language of the picture
("boostNowGuideMagZhhans", "boostNowGuideMagZhhant", "boostNowGuideMagEn", 237 x 107).

Page two: the profile's install sheet with its install button in each language
("boostGuideInstallZhhans", "boostGuideInstallZhhant", "boostGuideInstallJa",
"boostGuideInstallEn", 215 x 154), the frame and pointing hand laid over it
("boostGuideInstallOverlay", 225 x 175), the action button's green pill ("boostGuideActionBtn",
170 x 60) and the pager's dots ("boostNowGuideDotSelected", "boostNowGuideDotUnselected", 5 x 5).

The question page: its back arrow, plain and pressed ("fsBack", "fsBackPressed", 32 x 32).

Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

import cairo

from artwork import rounded, write
from quick_boost import GOLD, GREEN, broom, sparkle

FONT = "WenQuanYi Micro Hei"

# The shortcut's name, and the install button's word, in each picture's language.
NAMES = {"Zhhans": "一键加速", "Zhhant": "一鍵加速", "Ja": "クイック解放", "En": "Quick boost"}
INSTALL = {"Zhhans": "安装", "Zhhant": "安裝", "Ja": "インストール", "En": "Install"}


def text(cr, x, y, words, size, colour, bold=False):
    """`words` centred on x with its baseline at y."""
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    extents = cr.text_extents(words)
    cr.move_to(x - extents.x_advance / 2, y)
    cr.set_source_rgba(*colour)
    cr.show_text(words)


def broom_look(tilt):
    def draw(cr, w, h):
        halo = cairo.RadialGradient(w / 2, h / 2, 0, w / 2, h / 2, w / 2 - 2)
        halo.add_color_stop_rgba(0, *GOLD, 0.45)
        halo.add_color_stop_rgba(1, *GOLD, 0)
        cr.set_source(halo)
        cr.paint()
        broom(cr, w / 2, 28, 88, 52, 46, tilt)
        for x, y, r in ((34, 40, 7), (156, 52, 6), (40, 150, 5), (150, 140, 7)):
            sparkle(cr, x + (6 if tilt > 0 else -6), y, r, 0.9)
    return draw


def quick_boost_icon(cr, x, y, side):
    """The quick-boost icon: a green tile holding a gold bolt."""
    rounded(cr, x, y, side, side, side * 0.22)
    cr.set_source_rgb(*GREEN)
    cr.fill()
    s = side / 20
    cr.move_to(x + 11.5 * s, y + 2.5 * s)
    cr.line_to(x + 4.5 * s, y + 11 * s)
    cr.line_to(x + 9.5 * s, y + 11 * s)
    cr.line_to(x + 8 * s, y + 17.5 * s)
    cr.line_to(x + 15.5 * s, y + 8.5 * s)
    cr.line_to(x + 10.5 * s, y + 8.5 * s)
    cr.close_path()
    cr.set_source_rgb(*GOLD)
    cr.fill()


def magnified_dock(language):
    def draw(cr, w, h):
        # The dock: a frosted strip with three plain icons and ours.
        rounded(cr, 4, 46, w - 8, 56, 10)
        cr.set_source_rgba(1, 1, 1, 0.18)
        cr.fill()
        for i, colour in enumerate(((0.3, 0.55, 0.9), (0.9, 0.45, 0.3), (0.6, 0.4, 0.8))):
            rounded(cr, 14 + i * 46, 56, 34, 34, 8)
            cr.set_source_rgb(*colour)
            cr.fill()
        # The magnifier over our icon, which it shows larger, with its name.
        cx, cy, r = 186, 56, 46
        cr.arc(cx, cy, r, 0, 2 * math.pi)
        cr.set_source_rgba(0.05, 0.12, 0.28, 0.92)
        cr.fill_preserve()
        cr.set_source_rgba(1, 1, 1, 0.9)
        cr.set_line_width(3)
        cr.stroke()
        quick_boost_icon(cr, cx - 20, cy - 30, 40)
        text(cr, cx, cy + 26, NAMES[language], 11 if language == "En" else 12, (1, 1, 1, 1))
        cr.set_line_width(6)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.move_to(cx - r * 0.72, cy + r * 0.72)
        cr.line_to(cx - r * 0.72 - 14, cy + r * 0.72 + 14)
        cr.set_source_rgba(1, 1, 1, 0.9)
        cr.stroke()
    return draw


def install_sheet(language):
    def draw(cr, w, h):
        # The sheet leaves the picture's bottom 14 points clear: on the smaller screen the page's
        # first line under the picture starts 3 points above its bottom.
        h -= 14
        rounded(cr, 0.5, 0.5, w - 1, h - 1, 10)
        cr.set_source_rgb(0.97, 0.97, 0.98)
        cr.fill()
        # The sheet's bar with its install button on the right.
        cr.rectangle(0.5, 0.5, w - 1, 30)
        cr.set_source_rgb(0.9, 0.91, 0.93)
        cr.fill()
        cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(11)
        word = INSTALL[language]
        width = cr.text_extents(word).x_advance + 14
        rounded(cr, w - width - 8, 6, width, 19, 5)
        cr.set_source_rgb(0.16, 0.5, 0.93)
        cr.fill()
        text(cr, w - width / 2 - 8, 19.5, word, 11, (1, 1, 1, 1), bold=True)
        # The profile: our icon, its name and two grey lines of detail.
        quick_boost_icon(cr, 14, 44, 44)
        cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(12)
        cr.move_to(68, 62)
        cr.set_source_rgb(0.15, 0.15, 0.18)
        cr.show_text(NAMES[language])
        cr.set_source_rgb(0.78, 0.78, 0.8)
        for y, length in ((74, 110), (84, 80), (104, 180), (115, 150), (126, 170)):
            cr.rectangle(68 if y < 100 else 14, y, length, 4)
            cr.fill()
    return draw


def install_overlay(cr, w, h):
    """A glowing frame around the sheet and a hand pointing at its install button."""
    rounded(cr, 3, 18, w - 6, 144, 12)
    cr.set_source_rgba(*GOLD, 0.85)
    cr.set_line_width(2.5)
    cr.stroke()
    # The fingertip rests just under the button, which stands at the sheet's top right, and the
    # hand hangs straight down from it, clear of the button's word and of the profile's name.
    x, y = 190, 47
    rounded(cr, x - 5, y, 10, 24, 5)
    rounded(cr, x - 9, y + 16, 22, 24, 8)
    cr.set_source_rgb(1, 0.86, 0.7)
    cr.fill_preserve()
    cr.set_source_rgb(0.45, 0.3, 0.2)
    cr.set_line_width(1)
    cr.stroke()


def action_button(cr, w, h):
    rounded(cr, 4, 6, w - 8, h - 12, (h - 12) / 2)
    gradient = cairo.LinearGradient(0, 6, 0, h - 6)
    gradient.add_color_stop_rgb(0, 0.25, 0.72, 0.42)
    gradient.add_color_stop_rgb(1, 0.1, 0.5, 0.28)
    cr.set_source(gradient)
    cr.fill_preserve()
    cr.set_source_rgba(1, 1, 1, 0.5)
    cr.set_line_width(1)
    cr.stroke()


def dot(alpha):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, w / 2, 0, 2 * math.pi)
        cr.set_source_rgba(1, 1, 1, alpha)
        cr.fill()
    return draw


def back_arrow(pressed):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, w / 2 - 1, 0, 2 * math.pi)
        cr.set_source_rgba(1, 1, 1, 0.35 if pressed else 0.15)
        cr.fill()
        cr.move_to(19, 9)
        cr.line_to(12, 16)
        cr.line_to(19, 23)
        cr.set_source_rgba(1, 1, 1, 0.7 if pressed else 1)
        cr.set_line_width(2.5)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.stroke()
    return draw


def main():
    write("boostNowGuideBroom1", 190, 190, broom_look(-0.35))
    write("boostNowGuideBroom2", 190, 190, broom_look(0.35))
    for language in ("Zhhans", "Zhhant", "En"):
        write("boostNowGuideMag" + language, 237, 107, magnified_dock(language))
    for language in ("Zhhans", "Zhhant", "Ja", "En"):
        write("boostGuideInstall" + language, 215, 154, install_sheet(language))
    write("boostGuideInstallOverlay", 225, 175, install_overlay)
    write("boostGuideActionBtn", 170, 60, action_button)
    write("boostNowGuideDotSelected", 5, 5, dot(1))
    write("boostNowGuideDotUnselected", 5, 5, dot(0.35))
    write("fsBack", 32, 32, back_arrow(False))
    write("fsBackPressed", 32, 32, back_arrow(True))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the images of the memory-boost screen's widgets into resources/.

App list rows (on the list's white): the waiting, scanned and cleaned marks ("clear_waiting",
"scanOver", "clear_tick", 20 x 20) and the hairline under each row ("clear_line_clear",
320 x 1).

Result panel (white on the panel's green or blue): the figures' frame with the share line
("shareBgView", 289 x 94), the share icon ("share", 21 x 21), the light streak ("btnlight",
78 x 1), the wide and the small suggestion button's backgrounds ("nonamebg", 289 x 52;
"littleButtonBg", 141 x 45) and their icons in two looks each (20 x 20): the memory chip
("memory", with its left and right glow "memory1" and "memory2"), the broom ("clear",
"clearalternate" with sparkles) and the bolt ("boost", "boostalternate" glowing).

Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

import cairo

from artwork import bolt_path, rounded, write

GREEN = (0x06 / 255, 0x86 / 255, 0x49 / 255)
GREY = (0.72, 0.72, 0.72)
BLUE = (0x1E / 255, 0x88 / 255, 0xE5 / 255)


def ring(cr, colour, width=1.6):
    cr.set_source_rgb(*colour)
    cr.set_line_width(width)
    cr.arc(10, 10, 8.2, 0, 2 * math.pi)
    cr.stroke()


def waiting(cr, w, h):
    """A grey ring with three dots: the app is still to come."""
    ring(cr, GREY)
    for x in (6.2, 10, 13.8):
        cr.arc(x, 10, 1.2, 0, 2 * math.pi)
        cr.fill()


def scanned(cr, w, h):
    """A blue ring holding a small magnifier: the app has been looked at."""
    ring(cr, BLUE)
    cr.set_line_width(1.5)
    cr.arc(9, 9, 3.2, 0, 2 * math.pi)
    cr.stroke()
    cr.set_line_cap(1)
    cr.set_line_width(1.8)
    cr.move_to(11.4, 11.4)
    cr.line_to(14, 14)
    cr.stroke()


def cleared(cr, w, h):
    """A green disc with a white tick: the app's memory has been freed."""
    cr.set_source_rgb(*GREEN)
    cr.arc(10, 10, 9, 0, 2 * math.pi)
    cr.fill()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(2)
    cr.set_line_cap(1)
    cr.set_line_join(1)
    cr.move_to(5.6, 10.4)
    cr.line_to(8.6, 13.3)
    cr.line_to(14.4, 6.9)
    cr.stroke()


def hairline(cr, w, h):
    cr.set_source_rgb(0.9, 0.9, 0.9)
    cr.rectangle(20, 0, w - 40, h)
    cr.fill()


write("clear_waiting", 20, 20, waiting)
write("scanOver", 20, 20, scanned)
write("clear_tick", 20, 20, cleared)
write("clear_line_clear", 320, 1, hairline)


def share_frame(cr, w, h):
    """A light frame around the figures, with a faint rule above the share line."""
    rounded(cr, 0.5, 0.5, w - 1, h - 1, 6)
    cr.set_source_rgba(1, 1, 1, 0.1)
    cr.fill_preserve()
    cr.set_source_rgba(1, 1, 1, 0.35)
    cr.set_line_width(1)
    cr.stroke()
    cr.set_source_rgba(1, 1, 1, 0.25)
    cr.rectangle(4, 57, w - 8, 0.6)
    cr.fill()


def share_icon(cr, w, h):
    """Three joined dots: the usual sign for sharing."""
    dots = ((15.5, 4.5), (5, 10.5), (15.5, 16.5))
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(1.4)
    cr.move_to(*dots[0])
    cr.line_to(*dots[1])
    cr.line_to(*dots[2])
    cr.stroke()
    for x, y in dots:
        cr.arc(x, y, 2.8, 0, 2 * math.pi)
        cr.fill()


def streak(cr, w, h):
    gradient = cairo.LinearGradient(0, 0, w, 0)
    gradient.add_color_stop_rgba(0, 1, 1, 1, 0)
    gradient.add_color_stop_rgba(0.5, 1, 1, 1, 0.95)
    gradient.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(gradient)
    cr.paint()


def button_bg(radius):
    def draw(cr, w, h):
        rounded(cr, 0.5, 0.5, w - 1, h - 1, radius)
        gradient = cairo.LinearGradient(0, 0, 0, h)
        gradient.add_color_stop_rgba(0, 1, 1, 1, 0.24)
        gradient.add_color_stop_rgba(1, 1, 1, 1, 0.1)
        cr.set_source(gradient)
        cr.fill_preserve()
        cr.set_source_rgba(1, 1, 1, 0.45)
        cr.set_line_width(1)
        cr.stroke()
    return draw


def glow(cr, x, y, r):
    halo = cairo.RadialGradient(x, y, 0, x, y, r)
    halo.add_color_stop_rgba(0, 1, 1, 0.8, 0.9)
    halo.add_color_stop_rgba(1, 1, 1, 0.8, 0)
    cr.set_source(halo)
    cr.arc(x, y, r, 0, 2 * math.pi)
    cr.fill()


def chip(side):
    """A memory chip; `side` -1 or 1 lights its left or right pins, 0 none."""
    def draw(cr, w, h):
        if side:
            glow(cr, 10 + 7 * side, 10, 7)
        cr.set_source_rgb(1, 1, 1)
        rounded(cr, 5, 4, 10, 12, 1.5)
        cr.set_line_width(1.4)
        cr.stroke()
        for y in (6.5, 10, 13.5):
            for x0, x1, lit in ((1.5, 5, side < 0), (15, 18.5, side > 0)):
                cr.set_source_rgb(1, 1, 0.75) if lit else cr.set_source_rgb(1, 1, 1)
                cr.rectangle(x0, y - 0.6, x1 - x0, 1.2)
                cr.fill()
        cr.set_source_rgb(1, 1, 1)
        cr.rectangle(8, 7.5, 4, 5)
        cr.fill()
    return draw


def broom_icon(sparkles):
    def draw(cr, w, h):
        cr.set_source_rgb(1, 1, 1)
        cr.set_line_width(1.6)
        cr.set_line_cap(1)
        cr.move_to(15.5, 2.5)
        cr.line_to(9.5, 10)
        cr.stroke()
        cr.move_to(6.5, 8.5)
        cr.line_to(12, 12.5)
        cr.line_to(8.5, 18)
        cr.line_to(1.5, 13)
        cr.close_path()
        cr.fill()
        if sparkles:
            for x, y, r in ((15.5, 12, 2.2), (12.5, 17, 1.5), (18, 16.5, 1.2)):
                cr.move_to(x, y - r)
                cr.line_to(x + r * 0.3, y - r * 0.3)
                cr.line_to(x + r, y)
                cr.line_to(x + r * 0.3, y + r * 0.3)
                cr.line_to(x, y + r)
                cr.line_to(x - r * 0.3, y + r * 0.3)
                cr.line_to(x - r, y)
                cr.line_to(x - r * 0.3, y - r * 0.3)
                cr.close_path()
                cr.fill()
    return draw


def bolt(lit):
    def draw(cr, w, h):
        if lit:
            glow(cr, 10, 10, 10)
        cr.set_source_rgb(1, 1, 0.7) if lit else cr.set_source_rgb(1, 1, 1)
        bolt_path(cr)
        cr.fill()
    return draw


write("shareBgView", 289, 94, share_frame)
write("share", 21, 21, share_icon)
write("btnlight", 78, 1, streak)
write("nonamebg", 289, 52, button_bg(8))
write("littleButtonBg", 141, 45, button_bg(22.5))
write("memory", 20, 20, chip(0))
write("memory1", 20, 20, chip(-1))
write("memory2", 20, 20, chip(1))
write("clear", 20, 20, broom_icon(False))
write("clearalternate", 20, 20, broom_icon(True))
write("boost", 20, 20, bolt(False))
write("boostalternate", 20, 20, bolt(True))

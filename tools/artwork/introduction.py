#!/usr/bin/env python3
"""Draws the images of the feature introduction and the user agreement into resources/:
- "introduce_storage_clean" and "introduce_memory_clean" (200 x 180 points): the picture on each
  introduction page, a storage drawer being swept and a memory chip with a speed gauge;
- "eula_topBarBackground" (320 x 44): the deep blue band behind the white titles of the
  agreement overlay and the agreement page's toolbar;
- "introduction_top_ad" (320 x 263): the picture under the overlay's top bar;
- "introduction_accept_button_unchecked" and "introduction_accept_button_checked" (50 x 32):
  the agreement box, drawn at the right of its button so that it stands just before the link;
- "eula_navBarBackBtn" and "eula_navBarBackBtn_selected" (30 x 30): the arrow-shaped back
  button, stretched from its 15 points of arrow on the left.
Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

import cairo

from artwork import rounded, write


BLUE = (0x0D / 255, 0x47 / 255, 0xA1 / 255)
BLUE_LIGHT = (0x15 / 255, 0x65 / 255, 0xC0 / 255)
# The introduction's text colour (92, 118, 147): outlines match the words under them.
SLATE = (92 / 255, 118 / 255, 147 / 255)
SKY = (105 / 255, 182 / 255, 247 / 255)
GREEN = (0x2E / 255, 0x9D / 255, 0x52 / 255)
ORANGE = (0xF5 / 255, 0x7C / 255, 0x00 / 255)
WHITE = (1, 1, 1)


def storage_clean(cr, w, h):
    # A drawer of files, three of them faded as the broom sweeps them away.
    rounded(cr, 30, 60, 120, 100, 10)
    cr.set_source_rgb(1, 1, 1)
    cr.fill_preserve()
    cr.set_source_rgb(*SLATE)
    cr.set_line_width(3)
    cr.stroke()
    for i, alpha in enumerate((1, 0.75, 0.4, 0.2)):
        rounded(cr, 44, 74 + i * 20, 92, 12, 4)
        cr.set_source_rgba(*SKY, alpha)
        cr.fill()
    # The broom, leaning from the right.
    cr.save()
    cr.translate(160, 90)
    cr.rotate(math.radians(28))
    cr.set_source_rgb(0.55, 0.33, 0.16)
    cr.rectangle(-3, -80, 6, 90)
    cr.fill()
    cr.move_to(-16, 10)
    cr.line_to(16, 10)
    cr.line_to(22, 50)
    cr.line_to(-22, 50)
    cr.close_path()
    cr.set_source_rgb(0.95, 0.75, 0.3)
    cr.fill()
    cr.set_source_rgb(0.75, 0.12, 0.12)
    cr.rectangle(-17, 10, 34, 6)
    cr.fill()
    cr.restore()
    # Sparkles where the drawer is clean.
    for x, y, r in ((40, 36, 7), (62, 22, 4), (20, 48, 3)):
        star(cr, x, y, r, ORANGE)


def star(cr, x, y, r, colour):
    cr.move_to(x, y - r)
    cr.line_to(x + r * 0.25, y - r * 0.25)
    cr.line_to(x + r, y)
    cr.line_to(x + r * 0.25, y + r * 0.25)
    cr.line_to(x, y + r)
    cr.line_to(x - r * 0.25, y + r * 0.25)
    cr.line_to(x - r, y)
    cr.line_to(x - r * 0.25, y - r * 0.25)
    cr.close_path()
    cr.set_source_rgb(*colour)
    cr.fill()


def chip(cr, x, y, size, colour):
    """A memory chip: a rounded body with pins on its four sides."""
    pins = 5
    step = size / (pins + 1)
    cr.set_source_rgb(*colour)
    for i in range(1, pins + 1):
        cr.rectangle(x + i * step - 2, y - 8, 4, 8)
        cr.rectangle(x + i * step - 2, y + size, 4, 8)
        cr.rectangle(x - 8, y + i * step - 2, 8, 4)
        cr.rectangle(x + size, y + i * step - 2, 8, 4)
    cr.fill()
    rounded(cr, x, y, size, size, 8)
    cr.fill()
    rounded(cr, x + 10, y + 10, size - 20, size - 20, 5)
    cr.set_source_rgba(1, 1, 1, 0.25)
    cr.fill()


def gauge(cr, cx, cy, r, share):
    """A speed gauge from grey to green with its needle at `share` of the arc."""
    start, end = math.radians(150), math.radians(390)
    cr.set_line_width(8)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_source_rgba(*SLATE, 0.25)
    cr.arc(cx, cy, r, start, end)
    cr.stroke()
    cr.set_source_rgb(*GREEN)
    cr.arc(cx, cy, r, start, start + (end - start) * share)
    cr.stroke()
    angle = start + (end - start) * share
    cr.set_line_width(4)
    cr.set_source_rgb(*SLATE)
    cr.move_to(cx, cy)
    cr.line_to(cx + math.cos(angle) * (r - 12), cy + math.sin(angle) * (r - 12))
    cr.stroke()
    cr.arc(cx, cy, 6, 0, 2 * math.pi)
    cr.fill()


def memory_clean(cr, w, h):
    chip(cr, 14, 76, 70, SLATE)
    gauge(cr, 148, 104, 40, 0.8)
    # Speed lines behind the gauge.
    cr.set_line_width(3)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_source_rgb(*SKY)
    for y, length in ((22, 40), (34, 28), (46, 18)):
        cr.move_to(140 - length, y)
        cr.line_to(140, y)
        cr.stroke()


def top_bar(cr, w, h):
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, *BLUE_LIGHT)
    gradient.add_color_stop_rgb(1, *BLUE)
    cr.set_source(gradient)
    cr.paint()
    cr.rectangle(0, h - 1, w, 1)
    cr.set_source_rgba(0, 0, 0, 0.25)
    cr.fill()


def top_picture(cr, w, h):
    # A bright morning sky over the overlay's pale blue, so the screen below reads as one page.
    sky = cairo.LinearGradient(0, 0, 0, h)
    sky.add_color_stop_rgb(0, 0.80, 0.90, 0.99)
    sky.add_color_stop_rgb(1, 219 / 255, 233 / 255, 243 / 255)
    cr.set_source(sky)
    cr.paint()
    glow = cairo.RadialGradient(w / 2, 120, 10, w / 2, 120, 150)
    glow.add_color_stop_rgba(0, 1, 1, 1, 0.9)
    glow.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(glow)
    cr.paint()
    # A phone with a chip on its screen and rising speed marks.
    rounded(cr, 105, 30, 110, 190, 16)
    cr.set_source_rgb(*SLATE)
    cr.fill()
    rounded(cr, 113, 50, 94, 150, 4)
    cr.set_source_rgb(1, 1, 1)
    cr.fill()
    cr.arc(160, 210, 5, 0, 2 * math.pi)
    cr.set_source_rgba(1, 1, 1, 0.6)
    cr.fill()
    chip(cr, 135, 95, 50, BLUE_LIGHT)
    for x, y, r in ((70, 70, 9), (250, 60, 7), (255, 160, 10), (62, 170, 6), (160, 70, 5)):
        star(cr, x, y, r, ORANGE)
    cr.set_line_width(4)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_source_rgb(*GREEN)
    for x in (40, 280):
        for i in range(3):
            cr.move_to(x - 8, 130 - i * 18)
            cr.line_to(x, 120 - i * 18)
            cr.line_to(x + 8, 130 - i * 18)
            cr.stroke()


def checkbox(checked):
    def draw(cr, w, h):
        x, y, side = 26, (h - 20) / 2, 20
        rounded(cr, x, y, side, side, 4)
        if checked:
            cr.set_source_rgb(*BLUE_LIGHT)
            cr.fill()
            cr.set_source_rgb(*WHITE)
            cr.set_line_width(3)
            cr.set_line_cap(cairo.LINE_CAP_ROUND)
            cr.set_line_join(cairo.LINE_JOIN_ROUND)
            cr.move_to(x + 5, y + 10)
            cr.line_to(x + 9, y + 14.5)
            cr.line_to(x + 15.5, y + 5.5)
            cr.stroke()
        else:
            cr.set_source_rgb(*WHITE)
            cr.fill_preserve()
            cr.set_source_rgb(*SLATE)
            cr.set_line_width(2)
            cr.stroke()
    return draw


def back_button(selected):
    def draw(cr, w, h):
        # An arrow-shaped plate: the point in the left 15 points, the rest stretches.
        cr.move_to(1, h / 2)
        cr.line_to(13, 2)
        cr.line_to(w - 5, 2)
        cr.arc(w - 5, 7, 5, -math.pi / 2, 0)
        cr.line_to(w, h - 7)
        cr.arc(w - 5, h - 7, 5, 0, math.pi / 2)
        cr.line_to(13, h - 2)
        cr.close_path()
        cr.set_source_rgba(1, 1, 1, 0.35 if selected else 0.18)
        cr.fill_preserve()
        cr.set_source_rgba(1, 1, 1, 0.7)
        cr.set_line_width(1)
        cr.stroke()
    return draw


write("introduce_storage_clean", 200, 180, storage_clean)
write("introduce_memory_clean", 200, 180, memory_clean)
write("eula_topBarBackground", 320, 44, top_bar)
write("introduction_top_ad", 320, 263, top_picture)
write("introduction_accept_button_unchecked", 50, 32, checkbox(False))
write("introduction_accept_button_checked", 50, 32, checkbox(True))
write("eula_navBarBackBtn", 30, 30, back_button(False))
write("eula_navBarBackBtn_selected", 30, 30, back_button(True))

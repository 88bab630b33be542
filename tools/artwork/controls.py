#!/usr/bin/python3
"""Draws the bundle images of the small controls into resources/: the switch (background strip,
rim, knob) and the date panel's button faces, at 1x and @2x."""
import math
import os

import cairo

from artwork import OUT, rounded, write


BLUE = (0x15 / 255, 0x65 / 255, 0xC0 / 255)
DEEP_BLUE = (0x0D / 255, 0x47 / 255, 0xA1 / 255)
GREY = (0xCF / 255, 0xD8 / 255, 0xDC / 255)
RIM = (0x90 / 255, 0xA4 / 255, 0xAE / 255)
WHITE = (1, 1, 1)
LIGHT = (0xEE / 255, 0xF0 / 255, 0xF3 / 255)


def save(name, width_pt, height_pt, draw):
    """The images here are drawn by `draw(ctx)` and sized up to whole pixels."""
    write(name, width_pt, height_pt, lambda ctx, w, h: draw(ctx), size=math.ceil)


def switch_background(ctx):
    # The left half shows when on, the right half when off; the knob covers the seam.
    ctx.set_source_rgb(*BLUE)
    ctx.rectangle(0, 0, 51, 30.5)
    ctx.fill()
    ctx.set_source_rgb(*GREY)
    ctx.rectangle(51, 0, 51, 30.5)
    ctx.fill()


def switch_mask(ctx):
    # White outside the pill (the rows the switch sits on are white), a thin rim inside it,
    # clear in the middle so the strip shows through.
    ctx.set_source_rgb(*WHITE)
    ctx.rectangle(0, 0, 51, 31)
    rounded(ctx, 0.5, 0.5, 50, 30, 15)
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.fill()
    ctx.set_source_rgba(*RIM, 0.8)
    ctx.set_line_width(1)
    rounded(ctx, 1, 1, 49, 29, 14.5)
    ctx.stroke()


def switch_knob(ctx):
    # A white disc with a soft shadow under it.
    for i, alpha in enumerate((0.06, 0.08, 0.1)):
        ctx.set_source_rgba(0, 0, 0, alpha)
        ctx.arc(15.5, 16.5, 14.5 - i * 0.5, 0, 2 * math.pi)
        ctx.fill()
    ctx.set_source_rgb(*WHITE)
    ctx.arc(15.5, 15.5, 13.5, 0, 2 * math.pi)
    ctx.fill_preserve()
    ctx.set_source_rgba(*RIM, 0.9)
    ctx.set_line_width(0.75)
    ctx.stroke()


def face(fill, border):
    def draw(ctx):
        rounded(ctx, 0.5, 0.5, 279, 42, 8)
        ctx.set_source_rgb(*fill)
        ctx.fill_preserve()
        ctx.set_source_rgb(*border)
        ctx.set_line_width(1)
        ctx.stroke()
    return draw


def face_ios7(fill):
    # Flat strip 10 x 46 points: only its top row stretches (caps 0, 4, 45, 4).
    def draw(ctx):
        rounded(ctx, 0, 0, 10, 46, 4)
        ctx.set_source_rgb(*fill)
        ctx.fill()
        ctx.set_source_rgba(*RIM, 0.6)
        ctx.rectangle(4, 45, 2, 1)
        ctx.fill()
    return draw


def main():
    os.makedirs(OUT, exist_ok=True)
    save("kSwitchBackground", 102, 30.5, switch_background)
    save("kSwitchMask", 51, 31, switch_mask)
    save("kSwitchButton", 31, 33, switch_knob)
    save("confirmback", 280, 43, face(WHITE, RIM))
    save("confirmback_selected", 280, 43, face(DEEP_BLUE, DEEP_BLUE))
    save("confirmback_ios7", 10, 46, face_ios7(WHITE))
    save("confirmback_ios7_selected", 10, 46, face_ios7(LIGHT))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Draws the images of the main screens' shared widgets: the round action button with its lights,
the bottom tab bar with its icons and badges, and the alarm entry button. Each image is written at
its point size (name.png) and at twice that (name@2x.png) into resources/."""

import math

import cairo

from artwork import rounded, write


BLUE_DEEP = (0x0D / 255, 0x47 / 255, 0xA1 / 255)
BLUE = (0x15 / 255, 0x65 / 255, 0xC0 / 255)
ORANGE = (0xF5 / 255, 0x7C / 255, 0x00 / 255)
GREEN = (0x2E / 255, 0x7D / 255, 0x32 / 255)
GREEN_LIGHT = (0x43 / 255, 0xA0 / 255, 0x47 / 255)
RED = (0xE5 / 255, 0x39 / 255, 0x35 / 255)
# The discs of the states that show the button's grey text (146/255 with a white shadow): dark
# enough under the text for a contrast of 4.5 to 1.
CHARCOAL = (0x22 / 255, 0x24 / 255, 0x28 / 255)
BLUE_NIGHT = (0x0A / 255, 0x24 / 255, 0x5C / 255)
TAB_GREY = (58 / 255, 58 / 255, 58 / 255)
TAB_GREEN = (0, 104 / 255, 55 / 255)
TAB_BLUE = (0, 108 / 255, 193 / 255)
TAB_ORANGE = (246 / 255, 142 / 255, 18 / 255)
TAB_RED = (246 / 255, 77 / 255, 18 / 255)


def shade(rgb, factor):
    return tuple(min(1.0, max(0.0, c * factor)) for c in rgb)


# ---- The action button: a disc whose lower part the tab bar covers ----

def disc(colour, pressed, gloss=True):
    def draw(ctx, w, h):
        cx, cy, r = w / 2, 53, 50
        ctx.arc(cx, cy, r + 3, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.9)
        ctx.fill()
        top = shade(colour, 0.85 if pressed else 1.15)
        bottom = shade(colour, 0.65 if pressed else 0.9)
        gradient = cairo.LinearGradient(0, cy - r, 0, cy + r)
        gradient.add_color_stop_rgb(0, *top)
        gradient.add_color_stop_rgb(1, *bottom)
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source(gradient)
        ctx.fill()
        if not gloss:
            return
        # A soft highlight on the upper half gives the disc some depth.
        ctx.save()
        ctx.arc(cx, cy, r - 4, math.pi, 2 * math.pi)
        ctx.close_path()
        ctx.set_source_rgba(1, 1, 1, 0.08 if pressed else 0.16)
        ctx.fill()
        ctx.restore()
    return draw


def ring_light(colour, width):
    def draw(ctx, w, h):
        cx, cy, r = w / 2, h / 2, w / 2 - width
        ctx.set_line_width(width)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        # A bright arc fading along its length, so a quarter-turn shows.
        steps = 40
        for i in range(steps):
            a0 = -math.pi / 2 + i * (math.pi / steps)
            ctx.arc(cx, cy, r, a0, a0 + math.pi / steps + 0.01)
            ctx.set_source_rgba(*colour, 0.9 * (1 - i / steps))
            ctx.stroke()
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source_rgba(*colour, 0.15)
        ctx.stroke()
    return draw


def glow(colour):
    def draw(ctx, w, h):
        cx, cy = w / 2, h / 2
        gradient = cairo.RadialGradient(cx, cy, w * 0.36, cx, cy, w / 2)
        gradient.add_color_stop_rgba(0, *colour, 0.7)
        gradient.add_color_stop_rgba(1, *colour, 0)
        ctx.arc(cx, cy, w / 2, 0, 2 * math.pi)
        ctx.set_source(gradient)
        ctx.fill()
    return draw


# ---- The tab bar ----

def tab_bar(ctx, w, h):
    ctx.rectangle(0, 0, w, h)
    ctx.set_source_rgb(0.96, 0.96, 0.97)
    ctx.fill()
    ctx.rectangle(0, 0, w, 1)
    ctx.set_source_rgb(0.82, 0.83, 0.86)
    ctx.fill()


def storage_icon(colour):
    def draw(ctx, w, h):
        # A stack of three disks: the phone's storage.
        cx, rx, ry = w / 2, 9, 3.2
        ctx.set_line_width(1.8)
        ctx.set_source_rgb(*colour)
        for y in (6, 12, 18):
            ctx.save()
            ctx.translate(cx, y)
            ctx.scale(rx, ry)
            ctx.arc(0, 0, 1, 0, 2 * math.pi)
            ctx.restore()
            ctx.stroke()
        ctx.move_to(cx - rx, 6)
        ctx.line_to(cx - rx, 18)
        ctx.move_to(cx + rx, 6)
        ctx.line_to(cx + rx, 18)
        ctx.stroke()
    return draw


def memory_icon(colour):
    def draw(ctx, w, h):
        # A memory chip with its pins. The tab's badge covers the image from 3 points right of
        # its middle and down to 17 points: the chip stands a little left of the middle and low,
        # so that the badge only touches its upper right corner.
        x, y, cw, ch = w / 2 - 9, 7, 14, 14
        ctx.set_source_rgb(*colour)
        rounded(ctx, x, y, cw, ch, 2.5)
        ctx.fill()
        ctx.set_line_width(1.4)
        for i in range(4):
            px = x + 2.3 + i * 3.1
            ctx.move_to(px, y - 3)
            ctx.line_to(px, y)
            ctx.move_to(px, y + ch)
            ctx.line_to(px, y + ch + 3)
        ctx.stroke()
        ctx.set_source_rgb(1, 1, 1)
        rounded(ctx, x + 4, y + 4, cw - 8, ch - 8, 1)
        ctx.fill()
    return draw


def bubble(ctx, w, h):
    rounded(ctx, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2)
    ctx.set_source_rgb(*RED)
    ctx.fill_preserve()
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(1)
    ctx.stroke()


def round_dot(ctx, w, h):
    ctx.arc(w / 2, h / 2, w / 2 - 0.5, 0, 2 * math.pi)
    ctx.set_source_rgb(*RED)
    ctx.fill_preserve()
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(1)
    ctx.stroke()


# ---- The alarm entry button ----

def alarm_bg(ctx, w, h):
    # A tab that sticks out from the right edge: rounded on the left only.
    r = h / 2
    ctx.move_to(w, 0)
    ctx.line_to(r, 0)
    ctx.arc_negative(r, r, r, -math.pi / 2, math.pi / 2)
    ctx.line_to(w, h)
    ctx.close_path()
    ctx.set_source_rgba(*BLUE_DEEP, 0.85)
    ctx.fill()


def alarm_icon(colour):
    def draw(ctx, w, h):
        cx, cy, r = w / 2, h / 2 + 1.5, 9
        ctx.set_source_rgb(*colour)
        ctx.set_line_width(2)
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.stroke()
        for side in (-1, 1):  # the bells
            ctx.arc(cx + side * 8, cy - 9, 3.5, 0, 2 * math.pi)
            ctx.fill()
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.move_to(cx, cy)
        ctx.line_to(cx, cy - 6)
        ctx.move_to(cx, cy)
        ctx.line_to(cx + 4.5, cy + 2)
        ctx.stroke()
    return draw


def main():
    for name, colour in (("green", GREEN_LIGHT), ("orggreen", ORANGE), ("redgreen", RED)):
        write(name + "btnnormal", 108, 70, disc(colour, False))
        write(name + "btnpressed", 108, 70, disc(colour, True))
    write("mem_btngrey", 108, 70, disc(CHARCOAL, False, gloss=False))
    write("storageCleanActionButtonNormal", 108, 70, disc(BLUE, False))
    write("storageCleanActionButtonPressed", 108, 70, disc(BLUE, True))
    write("storageCleanActionButtonActing", 108, 70, disc(BLUE_NIGHT, True, gloss=False))
    write("greenButtonLight", 114, 114, ring_light((0.75, 1.0, 0.78), 4))
    write("green_button_light", 131, 131, glow((0.6, 1.0, 0.65)))
    write("storageCleanReadyLight", 131, 131, ring_light((0.55, 0.8, 1.0), 5))

    write("tabbarbg", 320, 50, tab_bar)
    for prefix, draw in (("storageCleanTab", storage_icon), ("memBoostTab", memory_icon)):
        selected = TAB_BLUE if prefix == "storageCleanTab" else TAB_GREEN
        highlight = TAB_GREEN if prefix == "storageCleanTab" else TAB_BLUE
        write(prefix + "Unselected", 30, 25, draw(TAB_GREY))
        write(prefix + "Highlight", 30, 25, draw(highlight))
        write(prefix + "Selected", 30, 25, draw(selected))
    write("orangememBoostTabSelected", 30, 25, memory_icon(TAB_ORANGE))
    write("redmemBoostTabSelected", 30, 25, memory_icon(TAB_RED))
    write("bubble", 27, 17, bubble)
    write("bubbleround", 12, 12, round_dot)

    write("alarmbg", 51, 44, alarm_bg)
    write("alarm_icon", 28, 28, alarm_icon((1, 1, 1)))
    write("alarm_iconPressed", 28, 28, alarm_icon(shade(ORANGE, 1.1)))


if __name__ == "__main__":
    main()

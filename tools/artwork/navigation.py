#!/usr/bin/env python3
"""Draws the navigation bar's images into resources/: the device-information, settings and back
buttons (normal and pressed), the bar's text-button background (normal and highlighted), the
bar background, the big light and the head light. Each image is written at its point size
("name.png") and twice that ("name@2x.png")."""
import math

import cairo

from artwork import rounded, write


WHITE = (1, 1, 1)
BLUE = (0x0D / 255, 0x47 / 255, 0xA1 / 255)
BLUE_LIGHT = (0x15 / 255, 0x65 / 255, 0xC0 / 255)
ORANGE = (0xF5 / 255, 0x7C / 255, 0x00 / 255)


def pressed_disc(cr, w, h, pressed):
    if pressed:
        cr.set_source_rgba(1, 1, 1, 0.25)
        cr.arc(w / 2, h / 2, min(w, h) / 2, 0, 2 * math.pi)
        cr.fill()


def device_info(pressed):
    def draw(cr, w, h):
        pressed_disc(cr, w, h, pressed)
        cr.set_source_rgba(*WHITE, 0.7 if pressed else 1)
        # A phone outline with a dot for the home button.
        rounded(cr, 9, 4, 12, 22, 2.5)
        cr.set_line_width(2)
        cr.stroke()
        cr.arc(15, 22.5, 1.3, 0, 2 * math.pi)
        cr.fill()
    return draw


def settings(pressed):
    def draw(cr, w, h):
        pressed_disc(cr, w, h, pressed)
        cr.set_source_rgba(*WHITE, 0.7 if pressed else 1)
        cx, cy = w / 2, h / 2
        teeth = 8
        for i in range(teeth):
            angle = 2 * math.pi * i / teeth
            cr.save()
            cr.translate(cx, cy)
            cr.rotate(angle)
            cr.rectangle(-2, -11, 4, 5)
            cr.restore()
            cr.fill()
        cr.arc(cx, cy, 8, 0, 2 * math.pi)
        cr.arc_negative(cx, cy, 3.5, 2 * math.pi, 0)
        cr.fill()
    return draw


def back(pressed):
    def draw(cr, w, h):
        pressed_disc(cr, w, h, pressed)
        cr.set_source_rgba(*WHITE, 0.7 if pressed else 1)
        cr.set_line_width(3)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.move_to(18, 6)
        cr.line_to(10, 15)
        cr.line_to(18, 24)
        cr.stroke()
    return draw


def text_button(highlighted):
    def draw(cr, w, h):
        rounded(cr, 0.5, 0.5, w - 1, h - 1, 6)
        cr.set_source_rgb(*(ORANGE if highlighted else BLUE_LIGHT))
        cr.fill_preserve()
        cr.set_source_rgba(1, 1, 1, 0.5)
        cr.set_line_width(1)
        cr.stroke()
    return draw


def bar_background(cr, w, h):
    gradient = cairo.LinearGradient(0, 0, 0, h)
    gradient.add_color_stop_rgb(0, *BLUE_LIGHT)
    gradient.add_color_stop_rgb(1, *BLUE)
    cr.set_source(gradient)
    cr.paint()


def big_light(cr, w, h):
    glow = cairo.RadialGradient(w / 2, h / 2, 0, w / 2, h / 2, w / 2)
    # The view is centred well above the bar: the glow must fade out before it reaches the
    # screen below the bar, so only its lower rim lights the bar.
    glow.add_color_stop_rgba(0, 1, 1, 1, 0.5)
    glow.add_color_stop_rgba(0.2, 1, 1, 1, 0.25)
    glow.add_color_stop_rgba(0.36, 1, 1, 1, 0)
    glow.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(glow)
    cr.paint()


def light_head(cr, w, h):
    shine = cairo.LinearGradient(0, 0, 0, h)
    shine.add_color_stop_rgba(0, 1, 1, 1, 0.35)
    shine.add_color_stop_rgba(0.5, 1, 1, 1, 0.08)
    shine.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.set_source(shine)
    cr.paint()


def main():
    write("navDeviceInfo", 30, 30, device_info(False))
    write("navDeviceInfo_Pressed", 30, 30, device_info(True))
    write("navSettings", 30, 30, settings(False))
    write("navSettings_Pressed", 30, 30, settings(True))
    write("navigationbarback", 30, 30, back(False))
    write("navigationbarback_Pressed", 30, 30, back(True))
    write("kNavigationButton", 21, 31, text_button(False))
    write("kNavigationButton1", 21, 31, text_button(True))
    write("navBarBackgroundStorage_email", 320, 44, bar_background)
    write("bigLight", 830, 830, big_light)
    write("lighthead", 320, 45, light_head)


if __name__ == "__main__":
    main()

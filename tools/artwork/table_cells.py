#!/usr/bin/python3
"""Draws the bundle images of the table-cell kit's rows into resources/, at 1x and @2x:
- "checkbox_yes" and "checkbox_no" (24 x 24): the check-box row's box, ticked in the switch's
  blue or empty with a grey rim;
- "accessory" (9 x 14): the text row's grey arrow pointing right."""
import math

from artwork import rounded, write

BLUE = (0x15 / 255, 0x65 / 255, 0xC0 / 255)
RIM = (0x90 / 255, 0xA4 / 255, 0xAE / 255)
ARROW = (0xB4 / 255, 0xB9 / 255, 0xC1 / 255)
WHITE = (1, 1, 1)


def box(ticked):
    def draw(cr, w, h):
        rounded(cr, 1.5, 1.5, w - 3, h - 3, 5)
        if ticked:
            cr.set_source_rgb(*BLUE)
            cr.fill()
            cr.set_source_rgb(*WHITE)
            cr.set_line_width(2.6)
            cr.set_line_cap(1)   # round
            cr.set_line_join(1)  # round
            cr.move_to(6.5, 12.5)
            cr.line_to(10.5, 16.5)
            cr.line_to(17.5, 8)
            cr.stroke()
        else:
            cr.set_source_rgb(*WHITE)
            cr.fill_preserve()
            cr.set_source_rgb(*RIM)
            cr.set_line_width(1.5)
            cr.stroke()
    return draw


def arrow(cr, w, h):
    cr.set_source_rgb(*ARROW)
    cr.set_line_width(2.2)
    cr.set_line_cap(1)
    cr.set_line_join(1)
    cr.move_to(1.8, 1.8)
    cr.line_to(w - 2, h / 2)
    cr.line_to(1.8, h - 1.8)
    cr.stroke()


write("checkbox_yes", 24, 24, box(True), size=math.ceil)
write("checkbox_no", 24, 24, box(False), size=math.ceil)
write("accessory", 9, 14, arrow, size=math.ceil)

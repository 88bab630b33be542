#!/usr/bin/env python3
"""Draws the images of the memory-boost screen's widgets into resources/.

App list rows (on the list's white): the waiting, scanned and cleaned marks ("clear_waiting",
"scanOver", "clear_tick", 20 x 20) and the hairline under each row ("clear_line_clear",
320 x 1).

Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
import math

from artwork import write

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

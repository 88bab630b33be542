#!/usr/bin/env python3
"""Draws the ad strip's close button into resources/: a dark disc with a white cross, 20 points
square, at its point size ("help_info_close_btn.png") and twice that ("@2x")."""
import math

from artwork import write


def close_button(cr, w, h):
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 1
    cr.set_source_rgba(0.15, 0.15, 0.15, 0.85)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.fill_preserve()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(1.5)
    cr.stroke()
    arm = r * 0.45
    cr.set_line_width(2)
    cr.set_line_cap(1)  # round
    cr.move_to(cx - arm, cy - arm)
    cr.line_to(cx + arm, cy + arm)
    cr.move_to(cx + arm, cy - arm)
    cr.line_to(cx - arm, cy + arm)
    cr.stroke()


write("help_info_close_btn", 20, 20, close_button)

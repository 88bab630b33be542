#!/usr/bin/env python3
"""Draws the row backgrounds of the reminder plan editor and its weekday picker into resources/:
"state_cell_separatorsingle_first" (a white row with a hairline under it, starting after the
left cap, for every row but the last) and "state_cell_separator" (a white row closed by a
full-width hairline, for the last row). Both are 21 x 21 points, stretched with 10-point caps,
written at their point size ("name.png") and twice that ("name@2x.png")."""

from artwork import write

WHITE = (1, 1, 1)
LINE = (0xD9 / 255, 0xD9 / 255, 0xDE / 255)


def row(line_start):
    def draw(cr, w, h):
        cr.set_source_rgb(*WHITE)
        cr.rectangle(0, 0, w, h)
        cr.fill()
        cr.set_source_rgb(*LINE)
        cr.rectangle(line_start, h - 0.5, w - line_start, 0.5)
        cr.fill()
    return draw


write("state_cell_separatorsingle_first", 21, 21, row(10))
write("state_cell_separator", 21, 21, row(0))

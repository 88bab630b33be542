"""Draws the images of the reminder plan rows into resources/:
- "setting_sep_line" (320 x 1): the thin divider along the top of every plan row.
Each image is written at its point size ("name.png") and twice that ("name@2x.png")."""
from artwork import write


def sep_line(cr, w, h):
    cr.rectangle(0, 0, w, h)
    cr.set_source_rgb(0.80, 0.80, 0.83)
    cr.fill()


write("setting_sep_line", 320, 1, sep_line)

"""What every artwork script shares: the bundle folder, writing an image at both scales, and a
rounded rectangle path. Not a drawing of its own (make_all runs it harmlessly)."""

import math
import os

import cairo

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "resources"))


def write(name, width, height, draw, size=round):
    """Writes name.png and name@2x.png; `draw(cr, width, height)` works in points. `size` turns
    a scaled dimension into whole pixels."""
    for scale, suffix in ((1, ""), (2, "@2x")):
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(size(width * scale)),
                                     int(size(height * scale)))
        cr = cairo.Context(surface)
        cr.scale(scale, scale)
        draw(cr, width, height)
        surface.write_to_png(os.path.join(OUT, f"{name}{suffix}.png"))


def rounded(cr, x, y, w, h, r):
    """A closed rounded-rectangle path; the radius is kept within half of either side."""
    r = min(r, w / 2, h / 2)
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()

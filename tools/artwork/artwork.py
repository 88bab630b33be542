"""What every artwork script shares: the bundle folder, writing an image at both scales, a
rounded rectangle path, a star path, and the pieces of the memory-boost screen that the app's
icon repeats (the light over the screen's head, the boost bolt). Not a drawing of its own (make_all runs it
harmlessly)."""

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


def head_light(cr, w, h):
    """The light that falls on the memory-boost screen from the middle of its top edge."""
    gradient = cairo.RadialGradient(w / 2, 0, 0, w / 2, 0, h)
    gradient.add_color_stop_rgba(0, 1, 1, 1, 0.28)
    gradient.add_color_stop_rgba(0.6, 1, 1, 1, 0.06)
    gradient.add_color_stop_rgba(1, 1, 1, 1, 0)
    cr.rectangle(0, 0, w, h)
    cr.set_source(gradient)
    cr.fill()


def bolt_path(cr):
    """The boost bolt as a closed path in a 20 x 20 box."""
    cr.move_to(11.5, 1.5)
    cr.line_to(4.5, 11)
    cr.line_to(9.5, 11)
    cr.line_to(8, 18.5)
    cr.line_to(15.5, 8.5)
    cr.line_to(10.5, 8.5)
    cr.close_path()


def star_path(cr, cx, cy, outer, inner):
    """A closed five-pointed star path centred on (cx, cy), a point straight up; `outer` and
    `inner` are the radii of its points and of the notches between them."""
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = -math.pi / 2 + i * math.pi / 5
        point = (cx + radius * math.cos(angle), cy + radius * math.sin(angle))
        if i == 0:
            cr.move_to(*point)
        else:
            cr.line_to(*point)
    cr.close_path()


def cross(cr, cx, cy, arm, width):
    """A cross of two strokes with round ends, `arm` from its centre each way, in the current
    source."""
    cr.set_line_width(width)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.move_to(cx - arm, cy - arm)
    cr.line_to(cx + arm, cy + arm)
    cr.move_to(cx + arm, cy - arm)
    cr.line_to(cx - arm, cy + arm)
    cr.stroke()

"""The share channels' icon tiles that more than one artwork script draws: a rounded tile in the
channel's colour with a white sign, and the signs two channels' icons have in common wherever
they stand (the speech balloon, the chain links, the paper plane). Each sign draws in a 20 x 20
box and is given the tile's colour for the parts cut out of it. Not a drawing of its own
(make_all runs it harmlessly)."""
import math

import cairo

from artwork import rounded


def shade(rgb, factor):
    """The colour made lighter (factor over 1) or darker, kept within range."""
    return tuple(min(1.0, max(0.0, c * factor)) for c in rgb)


def tile(colour, sign, side, rim):
    """A rounded tile with a soft vertical gradient and a light rim of alpha `rim`; the white
    sign is drawn in a 20 x 20 box centred on it, `side` of the tile wide."""
    def draw(cr, w, h):
        gradient = cairo.LinearGradient(0, 0, 0, h)
        gradient.add_color_stop_rgb(0, *shade(colour, 1.12))
        gradient.add_color_stop_rgb(1, *shade(colour, 0.86))
        rounded(cr, 0.5, 0.5, w - 1, h - 1, w * 0.22)
        cr.set_source(gradient)
        cr.fill_preserve()
        cr.set_line_width(1)
        cr.set_source_rgba(1, 1, 1, rim)
        cr.stroke()
        cr.save()
        box = w * side
        cr.translate((w - box) / 2, (h - box) / 2)
        cr.scale(box / 20, box / 20)
        cr.set_source_rgb(1, 1, 1)
        sign(cr, colour)
        cr.restore()
    return draw


def sign_balloon(cr, colour):
    """A round speech balloon holding a dot: a short public message."""
    cr.arc(10, 9, 7.5, 0, 2 * math.pi)
    cr.move_to(5, 14)
    cr.line_to(3.5, 19)
    cr.line_to(9, 16)
    cr.close_path()
    cr.fill()
    cr.set_source_rgb(*colour)
    cr.arc(10, 9, 2.6, 0, 2 * math.pi)
    cr.fill()


def sign_link(cr, colour):
    """Two chain links, slanted: a shared link."""
    cr.save()
    cr.translate(10, 10)
    cr.rotate(-math.pi / 4)
    cr.set_line_width(2.4)
    for x in (-4.2, 4.2):
        rounded(cr, x - 5.2, -3.2, 10.4, 6.4, 3.2)
        cr.stroke()
    cr.restore()


def sign_post(cr, colour):
    """A paper plane: a short text sent out."""
    cr.move_to(1.5, 9.5)
    cr.line_to(18.5, 2)
    cr.line_to(13.5, 18)
    cr.line_to(9.5, 12)
    cr.close_path()
    cr.fill()
    cr.set_source_rgb(*shade(colour, 0.8))
    cr.move_to(9.5, 12)
    cr.line_to(18.5, 2)
    cr.line_to(8, 10.5)
    cr.close_path()
    cr.fill()

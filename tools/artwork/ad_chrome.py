#!/usr/bin/env python3
"""Draws the ads library's built-in button images and writes them, as the Base64 text of their
PNGs, into sdk/ads/VZAIntrinsicImageData.h: the in-app browser's back and forward arrowheads
(27 x 27 points, white on a transparent ground) and the close button (25 x 25 points, a white
cross in a black disc with a white rim), each at single and double density. The library carries
them in the program, so an ad's chrome needs no bundle files."""
import base64
import io
import math
import os

import cairo

from artwork import cross

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "sdk", "ads", "VZAIntrinsicImageData.h"))


def png(width, height, scale, draw):
    """The PNG bytes of `draw(cr, width, height)` (in points) at `scale` pixels per point, 8-bit
    RGBA."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width * scale, height * scale)
    cr = cairo.Context(surface)
    cr.scale(scale, scale)
    draw(cr, width, height)
    out = io.BytesIO()
    surface.write_to_png(out)
    return out.getvalue()


def arrowhead(pointing_left):
    def draw(cr, w, h):
        # A filled triangle, 12 points deep and 15 tall, centred in the box.
        tip, back = (7.5, 19.5) if pointing_left else (19.5, 7.5)
        cr.move_to(tip, h / 2)
        cr.line_to(back, h / 2 - 7.5)
        cr.line_to(back, h / 2 + 7.5)
        cr.close_path()
        cr.set_source_rgb(1, 1, 1)
        cr.fill()
    return draw


def close(cr, w, h):
    cx, cy, r = w / 2, h / 2, w / 2 - 1
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.set_source_rgb(0, 0, 0)
    cr.fill_preserve()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(2)
    cr.stroke()
    cross(cr, cx, cy, r * 0.42, 2.5)


IMAGES = [
    ("kBrowserBackButton", 27, arrowhead(True)),
    ("kBrowserForwardButton", 27, arrowhead(False)),
    ("kCloseButton", 25, close),
]


def literal(text, indent="    "):
    """`text` as adjacent C++ string literals of at most 90 characters a line."""
    return "\n".join(f'{indent}"{text[i:i + 90]}"' for i in range(0, len(text), 90))


def main():
    lines = [
        "// The ads library's built-in button images as the Base64 text of their PNGs, at single",
        "// and double density. Written by tools/artwork/ad_chrome.py; do not edit.",
        "#pragma once",
        "",
        "#include <string_view>",
        "",
        "namespace tidora::intrinsic_images {",
        "",
    ]
    for name, size, draw in IMAGES:
        for scale, suffix in ((1, ""), (2, "2x")):
            text = base64.b64encode(png(size, size, scale, draw)).decode("ascii")
            lines.append(f"inline constexpr std::string_view {name}{suffix} =")
            lines.append(literal(text) + ";")
    lines += ["", "}  // namespace tidora::intrinsic_images", ""]
    with open(OUT, "w") as f:
        f.write("\n".join(lines))


main()

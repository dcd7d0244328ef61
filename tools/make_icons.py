#!/usr/bin/env python3
"""Draws the program's icons and writes them into desktop-icons/ and the 16-pixel window icon
into manifest/default_window_icon.cpp. Standard library only; the output is deterministic, so
running it again changes nothing unless the drawing changes.

Run from anywhere: python3 tools/make_icons.py
"""

import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
ICON_DIR = ROOT / "desktop-icons"
WINDOW_ICON_SOURCE = ROOT / "manifest" / "default_window_icon.cpp"

LAVENDER = (0xE4, 0xDD, 0xF7)
DARK_BLUE = (0x1B, 0x27, 0x6B)
GREEN = (0x2F, 0xA8, 0x5A)
TRANSPARENT = None

# The ICO's images, smallest first: the window icon is its first image.
ICO_SIZES = (16, 24, 32, 48, 64, 128, 256)
PNG_FILES = (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256), ("icon.png", 512))
SUBSAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_puzzle_piece(x, y):
    # A square body with knobs on top and right and sockets on left and bottom.
    body = 0.26 <= x <= 0.66 and 0.34 <= y <= 0.74
    knob = inside_circle(x, y, 0.46, 0.29, 0.09) or inside_circle(x, y, 0.71, 0.54, 0.09)
    socket = inside_circle(x, y, 0.26, 0.54, 0.07) or inside_circle(x, y, 0.46, 0.74, 0.07)
    return (body or knob) and not socket


def colour_at(x, y):
    """The colour of the picture at (x, y) in the unit square, or None where it is transparent."""
    if not inside_rounded_square(x, y, 0.02, 0.02, 0.98, 0.98, 0.22):
        return TRANSPARENT
    if inside_circle(x, y, 0.78, 0.79, 0.07):
        return DARK_BLUE
    if inside_circle(x, y, 0.78, 0.79, 0.11):
        return GREEN
    if inside_puzzle_piece(x, y):
        return DARK_BLUE
    return LAVENDER


def render(size):
    """RGBA bytes, rows top to bottom, averaging SUBSAMPLES^2 samples per pixel."""
    out = bytearray()
    n = SUBSAMPLES * SUBSAMPLES
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    c = colour_at((px + (sx + 0.5) / SUBSAMPLES) / size,
                                  (py + (sy + 0.5) / SUBSAMPLES) / size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a == 0:
                out += bytes(4)
            else:
                out += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[row * stride:(row + 1) * stride] for row in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(size, rgba):
    """An icon image in the classic form: a 32-bit bitmap whose height counts the colour rows and
    the transparency mask, rows from bottom to top, pixels as blue, green, red, alpha, then the
    1-bit mask (set where the pixel is transparent), each mask row padded to 32 bits."""
    stride = size * 4
    rows = [rgba[y * stride:(y + 1) * stride] for y in reversed(range(size))]
    colour = b"".join(bytes(row[i + k] for i in range(0, stride, 4) for k in (2, 1, 0, 3))
                      for row in rows)
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in rows:
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + colour + bytes(mask)


def ico(images):
    """An ICO file of the given (size, image bytes) pairs, in the given order."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def cpp_source(rgba):
    lines = []
    for i in range(0, len(rgba), 16):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in rgba[i:i + 16]) + ",")
    body = "\n".join(lines)
    return f"""// Generated by tools/make_icons.py from the same drawing as desktop-icons/icon.ico; run the
// script again instead of editing this file.
#include "manifest/window_icon.hpp"

namespace quillet::manifest {{

// clang-format off
const std::array<std::uint8_t, 16 * 16 * 4> kDefaultWindowIconRgba = {{
{body}
}};
// clang-format on

}}  // namespace quillet::manifest
"""


def main():
    ICON_DIR.mkdir(exist_ok=True)
    pictures = {size: render(size) for size in sorted(set(ICO_SIZES) | {s for _, s in PNG_FILES})}
    for name, size in PNG_FILES:
        (ICON_DIR / name).write_bytes(png(size, pictures[size]))
    # Bitmaps up to 128 pixels, which every icon reader takes; the 256-pixel image as PNG.
    (ICON_DIR / "icon.ico").write_bytes(
        ico([(s, png(s, pictures[s]) if s >= 256 else dib(s, pictures[s])) for s in ICO_SIZES]))
    WINDOW_ICON_SOURCE.write_text(cpp_source(pictures[16]))


if __name__ == "__main__":
    main()

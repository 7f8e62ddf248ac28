#!/usr/bin/env python3
"""Draw Kestrune's icon and write app/icons/Kestrune.ico, Kestrune16.png and Kestrune32.png.

The pixel art lives in the two grids below, one character a pixel; edit them and
run `python3 tools/make_icons.py` to regenerate.  Each size is drawn by hand
rather than scaled, so it stays crisp.  Standard library only.
"""
import os
import struct
import zlib

# The standard Windows 16-colour palette, so any 4-bit icon reader shows it as meant.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
INK = {'.': 4, '#': 15}  # navy ground, white drawing

ICON32 = """
################################
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
#.............#.......##.......#
#............##........##......#
#...........###.........##.....#
#..........####....##...##.....#
#.........#####.....##...##....#
#........######......##..##....#
#...####.######..##..##...##...#
#...####.######..##...##..##...#
#...####.######...##..##..##...#
#...####.######...##..##..##...#
#...####.######...##..##..##...#
#...####.######...##..##..##...#
#...####.######..##...##..##...#
#...####.######..##..##...##...#
#........######......##..##....#
#.........#####.....##...##....#
#..........####....##...##.....#
#...........###.........##.....#
#............##........##......#
#.............#.......##.......#
#..............................#
#..............................#
#..............................#
#..............................#
#..............................#
################################
"""

ICON16 = """
################
#..............#
#..............#
#.....#........#
#....##....#...#
#...###.....#..#
#.#####..#...#.#
#.#####...#..#.#
#.#####...#..#.#
#.#####..#...#.#
#...###.....#..#
#....##....#...#
#.....#........#
#..............#
#..............#
################
"""


def parse(art, size):
    """Grid text -> rows of palette indices, top row first."""
    rows = art.strip().split('\n')
    assert len(rows) == size and all(len(r) == size for r in rows), 'grid is not %dx%d' % (size, size)
    return [[INK[c] for c in row] for row in rows]


def pack4(row):
    """Two 4-bit pixels a byte, left pixel in the high nibble (as both BMP and PNG want)."""
    row = row + [0] * (len(row) % 2)
    return bytes(row[i] << 4 | row[i + 1] for i in range(0, len(row), 2))


def png(pixels):
    """A 4-bit paletted PNG."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    h, w = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + pack4(row) for row in pixels)  # filter type 0 on every row
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 4, 3, 0, 0, 0))
            + chunk(b'PLTE', b''.join(bytes(c) for c in PALETTE))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def pad4(data):
    """DIB rows are padded to a multiple of four bytes."""
    return data + b'\0' * (-len(data) % 4)


def dib(pixels):
    """One icon image: BITMAPINFOHEADER, palette, 4-bit colour rows, then the 1-bit AND mask.

    Rows run bottom-up, and biHeight counts colour and mask together, hence twice the height.
    An all-zero mask keeps every pixel opaque.
    """
    h, w = len(pixels), len(pixels[0])
    xor = b''.join(pad4(pack4(row)) for row in reversed(pixels))
    mask = pad4(b'\0' * ((w + 7) // 8)) * h
    header = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 4, 0, len(xor) + len(mask), 0, 0, 0, 0)
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE)  # BMP stores BGR plus a zero
    return header + palette + xor + mask


def ico(images):
    """ICONDIR, one ICONDIRENTRY per image, then the images themselves."""
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for pixels in images:
        data = dib(pixels)
        w, h = len(pixels[0]), len(pixels)
        # Width and height are stored in a byte each (0 would mean 256); 16 colours, 1 plane, 4 bits.
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
        blobs.append(data)
    return out + b''.join(blobs)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'app', 'icons')
    big, small = parse(ICON32, 32), parse(ICON16, 16)
    for name, data in (('Kestrune.ico', ico([big, small])),
                       ('Kestrune32.png', png(big)),
                       ('Kestrune16.png', png(small))):
        with open(os.path.join(here, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Draws the program's icon sets as PNG rows on magenta (the transparent colour).

    make_icons.py <output folder>

Writes icons16.png, icons20.png, icons32.png (the fourteen file and tool icons, one row at each
size), msgicons16.png, msgicons32.png (information, question, exclamation, stop) and
program32.png (the terminal program's own icon, a terminal window with a prompt, transparent
around it) and forward_on{16,20,32}.png, forward_off{16,20,32}.png (the port-forwarding
program's status icons: two arrows through a tunnel, green while forwarding, grey and struck
through otherwise; transparent around them). Every
icon is a few simple shapes on a unit square, filled without smoothing at each size, with a
one-pixel outline where a shape asks for one, so the three sizes stay alike and crisp.
"""
import math
import os
import struct
import sys
import zlib

KEY = (255, 0, 255)

# Colours.
OUTLINE = (64, 64, 64)
WHITE = (255, 255, 255)
PAPER = (250, 250, 250)
GREY = (160, 160, 160)
LIGHT_GREY = (210, 210, 210)
DARK = (72, 72, 80)
SCREEN = (120, 190, 240)
YELLOW = (248, 204, 72)
YELLOW_DARK = (200, 150, 30)
BLUE = (48, 112, 216)
BLUE_LIGHT = (120, 170, 240)
BLUE_DARK = (24, 64, 150)
GOLD = (230, 180, 40)
ORANGE = (244, 140, 40)
GREEN = (40, 170, 60)
GREEN_DARK = (20, 110, 40)
RED = (214, 40, 40)
RED_DARK = (150, 20, 20)
PEN_RED = (200, 40, 40)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[KEY] * size for _ in range(size)]

    def mask(self, inside):
        """Pixels whose centre lies inside the shape (unit coordinates)."""
        s = self.size
        return [[inside((x + 0.5) / s, (y + 0.5) / s) for x in range(s)] for y in range(s)]

    def paint(self, inside, fill, outline=None):
        m = self.mask(inside)
        s = self.size
        for y in range(s):
            for x in range(s):
                if not m[y][x]:
                    continue
                edge = False
                if outline is not None:
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                        nx, ny = x + dx, y + dy
                        if not (0 <= nx < s and 0 <= ny < s) or not m[ny][nx]:
                            edge = True
                            break
                self.pixels[y][x] = outline if edge else fill

    def glyph(self, rows, left, top, colour):
        """A bitmap glyph (strings of '#'), cells one pixel each, at unit position (left, top)."""
        scale = max(1, self.size // 16)
        x0 = int(round(left * self.size))
        y0 = int(round(top * self.size))
        for gy, row in enumerate(rows):
            for gx, c in enumerate(row):
                if c != '#':
                    continue
                for sy in range(scale):
                    for sx in range(scale):
                        px, py = x0 + gx * scale + sx, y0 + gy * scale + sy
                        if 0 <= px < self.size and 0 <= py < self.size:
                            self.pixels[py][px] = colour


# Shapes: functions of (x, y) in the unit square.
def rect(l, t, r, b):
    return lambda x, y: l <= x < r and t <= y < b


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 < radius * radius


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 < outer * outer


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit
    return inside


def segment(x1, y1, x2, y2, width):
    def inside(x, y):
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) < width / 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


# Glyphs (3 x 5 cells).
GLYPH_S = ["###", "#..", "###", "..#", "###"]
GLYPH_H = ["#.#", "#.#", "###", "#.#", "#.#"]
GLYPH_I = ["#", ".", "#", "#", "#"]
GLYPH_Q = ["###", "..#", ".##", "...", ".#."]
GLYPH_EXCL = ["#", "#", "#", ".", "#"]
GLYPH_PROMPT = ["#..", ".#.", "..#", ".#.", "#.."]


# The file and tool icons, by index.
def folder(c, body, dark):
    c.paint(union(rect(0.06, 0.22, 0.44, 0.34), rect(0.06, 0.30, 0.94, 0.84)), body, dark)


def page(c):
    c.paint(polygon([(0.18, 0.06), (0.64, 0.06), (0.84, 0.26), (0.84, 0.94), (0.18, 0.94)]), PAPER, OUTLINE)
    c.paint(polygon([(0.62, 0.08), (0.82, 0.28), (0.62, 0.28)]), GREY, OUTLINE)


def device(c):
    c.paint(rect(0.22, 0.04, 0.78, 0.96), DARK, OUTLINE)
    c.paint(rect(0.30, 0.14, 0.70, 0.64), SCREEN)
    c.paint(circle(0.5, 0.80, 0.08), GREY)


def storage_card(c):
    c.paint(polygon([(0.16, 0.10), (0.66, 0.10), (0.84, 0.28), (0.84, 0.92), (0.16, 0.92)]), BLUE_DARK, OUTLINE)
    for i in range(4):
        l = 0.24 + i * 0.14
        c.paint(rect(l, 0.16, l + 0.08, 0.36), GOLD)
    c.paint(rect(0.26, 0.56, 0.74, 0.80), WHITE)


def special_folder(c):
    folder(c, BLUE_LIGHT, BLUE_DARK)


def folder_with_pen(c):
    folder(c, YELLOW, YELLOW_DARK)
    c.paint(segment(0.40, 0.78, 0.86, 0.22, 0.16), PEN_RED, OUTLINE)
    c.paint(polygon([(0.30, 0.92), (0.36, 0.72), (0.46, 0.80)]), DARK)


def tag(c, body, dark):
    c.paint(polygon([(0.10, 0.50), (0.36, 0.22), (0.90, 0.22), (0.90, 0.78), (0.36, 0.78)]), body, dark)
    c.paint(circle(0.34, 0.50, 0.07), KEY)


def settings_document(c):
    page(c)
    gear = union(circle(0.50, 0.62, 0.20), segment(0.50, 0.34, 0.50, 0.90, 0.12),
                 segment(0.22, 0.62, 0.78, 0.62, 0.12), segment(0.30, 0.42, 0.70, 0.82, 0.12),
                 segment(0.30, 0.82, 0.70, 0.42, 0.12))
    c.paint(minus(gear, circle(0.50, 0.62, 0.08)), GREY, OUTLINE)


def text_document(c):
    page(c)
    for i in range(5):
        t = 0.36 + i * 0.11
        c.paint(rect(0.28, t, 0.74 if i % 2 else 0.66, t + 0.05), DARK)


def ssh_arrows(c):
    c.paint(rect(0.04, 0.30, 0.96, 0.70), DARK, OUTLINE)
    width = 11 * max(1, c.size // 16)
    left = (c.size - width) / 2 / c.size
    top = (c.size - 5 * max(1, c.size // 16)) / 2 / c.size
    step = 4 * max(1, c.size // 16) / c.size
    for i, g in enumerate((GLYPH_S, GLYPH_S, GLYPH_H)):
        c.glyph(g, left + i * step, top, WHITE)
    c.paint(polygon([(0.10, 0.14), (0.26, 0.02), (0.26, 0.10), (0.62, 0.10), (0.62, 0.18), (0.26, 0.18),
                     (0.26, 0.26)]), GREEN)
    c.paint(polygon([(0.90, 0.86), (0.74, 0.98), (0.74, 0.90), (0.38, 0.90), (0.38, 0.82), (0.74, 0.82),
                     (0.74, 0.74)]), GREEN)


def stop_sign(c):
    points = []
    for i in range(8):
        a = math.pi / 8 + i * math.pi / 4
        points.append((0.5 + 0.46 * math.cos(a), 0.5 + 0.46 * math.sin(a)))
    c.paint(polygon(points), RED, RED_DARK)
    c.paint(rect(0.22, 0.42, 0.78, 0.58), WHITE)


def check_mark(c):
    c.paint(union(segment(0.14, 0.54, 0.40, 0.80, 0.20), segment(0.40, 0.80, 0.88, 0.20, 0.20)), GREEN, GREEN_DARK)


def network_drive(c):
    c.paint(circle(0.5, 0.5, 0.44), BLUE, BLUE_DARK)
    lines = union(ring(0.5, 0.5, 0.24, 0.17), rect(0.06, 0.47, 0.94, 0.53), rect(0.47, 0.06, 0.53, 0.94))
    c.paint(lambda x, y: circle(0.5, 0.5, 0.40)(x, y) and lines(x, y), GREEN)


PROGRAM_ICONS = [
    device,
    lambda c: folder(c, YELLOW, YELLOW_DARK),
    storage_card,
    special_folder,
    page,
    folder_with_pen,
    lambda c: tag(c, ORANGE, OUTLINE),
    settings_document,
    text_document,
    ssh_arrows,
    lambda c: tag(c, GREEN, GREEN_DARK),
    stop_sign,
    check_mark,
    network_drive,
]


# The message icons.
def round_sign(c, colour, dark, glyph):
    c.paint(circle(0.5, 0.5, 0.46), colour, dark)
    scale = max(1, c.size // 16)
    width = len(glyph[0]) * scale
    c.glyph(glyph, (c.size - width) // 2 / c.size, (c.size - 5 * scale) // 2 / c.size, WHITE)


def information(c):
    round_sign(c, BLUE, BLUE_DARK, GLYPH_I)


def question(c):
    round_sign(c, BLUE, BLUE_DARK, GLYPH_Q)


def exclamation(c):
    c.paint(polygon([(0.5, 0.04), (0.97, 0.92), (0.03, 0.92)]), YELLOW, YELLOW_DARK)
    scale = max(1, c.size // 16)
    c.glyph(GLYPH_EXCL, (c.size - scale) // 2 / c.size, (c.size * 0.62 - 3 * scale) // 1 / c.size, DARK)


def stop(c):
    c.paint(circle(0.5, 0.5, 0.46), RED, RED_DARK)
    c.paint(union(segment(0.30, 0.30, 0.70, 0.70, 0.14), segment(0.70, 0.30, 0.30, 0.70, 0.14)), WHITE)


MESSAGE_ICONS = [information, question, exclamation, stop]


# The terminal program's icon: a window with a blue title bar, a dark screen and a green
# prompt with its cursor.
def terminal_program(c):
    c.paint(rect(0.04, 0.10, 0.96, 0.90), DARK, OUTLINE)
    c.paint(rect(0.04, 0.10, 0.96, 0.26), BLUE, BLUE_DARK)
    c.paint(rect(0.80, 0.15, 0.90, 0.21), WHITE)
    scale = max(1, c.size // 16)
    c.glyph(GLYPH_PROMPT, 0.16, 0.40, GREEN)
    c.paint(rect(0.16 + 4 * scale / c.size, 0.40 + 4 * scale / c.size, 0.16 + 8 * scale / c.size,
                 0.40 + 5 * scale / c.size), WHITE)


# The port-forwarding status icons: a tunnel with traffic both ways.
def tunnel(c, arrow, arrow_dark, struck):
    c.paint(union(rect(0.14, 0.18, 0.86, 0.82), circle(0.14, 0.5, 0.32), circle(0.86, 0.5, 0.32)), DARK, OUTLINE)
    c.paint(polygon([(0.92, 0.34), (0.70, 0.12), (0.70, 0.26), (0.12, 0.26), (0.12, 0.42), (0.70, 0.42),
                     (0.70, 0.56)]), arrow, arrow_dark)
    c.paint(polygon([(0.08, 0.66), (0.30, 0.44), (0.30, 0.58), (0.88, 0.58), (0.88, 0.74), (0.30, 0.74),
                     (0.30, 0.88)]), arrow, arrow_dark)
    if struck:
        c.paint(segment(0.14, 0.86, 0.86, 0.14, 0.13), RED, RED_DARK)


def forwarding(c):
    tunnel(c, GREEN, GREEN_DARK, False)


def not_forwarding(c):
    tunnel(c, LIGHT_GREY, GREY, True)


def row(icons, size):
    cells = []
    for draw in icons:
        c = Canvas(size)
        draw(c)
        cells.append(c.pixels)
    return [[px for cell in cells for px in cell[y]] for y in range(size)]


def write_png(path, pixels, alpha=False):
    """An RGB PNG, or with alpha an RGBA one where the magenta key becomes fully transparent."""
    height = len(pixels)
    width = len(pixels[0])
    if alpha:
        pixels = [[(0, 0, 0, 0) if px == KEY else px + (255,) for px in line] for line in pixels]
    raw = b"".join(b"\x00" + bytes(v for px in line for v in px) for line in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py <output folder>")
    folder_path = sys.argv[1]
    for size in (16, 20, 32):
        write_png(os.path.join(folder_path, "icons%d.png" % size), row(PROGRAM_ICONS, size))
    for size in (16, 32):
        write_png(os.path.join(folder_path, "msgicons%d.png" % size), row(MESSAGE_ICONS, size))
    write_png(os.path.join(folder_path, "program32.png"), row([terminal_program], 32), alpha=True)
    for size in (16, 20, 32):
        write_png(os.path.join(folder_path, "forward_on%d.png" % size), row([forwarding], size), alpha=True)
        write_png(os.path.join(folder_path, "forward_off%d.png" % size), row([not_forwarding], size), alpha=True)


if __name__ == "__main__":
    main()

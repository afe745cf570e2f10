#!/usr/bin/python3
"""Draws the keybar's glyph strips, the idle splash pictures and the notification sound.

    make_keybar_images.py <output folder>

Writes phonekeys.png (the phone-key glyphs "1"-"9", "0", "*", "#", 11 x 11 each, 1-bit black on
white), pagekey.png (the page key's arrow and pin, 11 x 11 each, 1-bit), splash170.gif and
splash340.gif (a pelican over a terminal prompt on black, 170 x 130 and 340 x 260) and
notification.wav (a short two-tone chime, 8-bit mono PCM at 11025 Hz).
"""
import math
import os
import struct
import sys
import zlib

# 5 x 7 glyphs, '#' marks ink.
FONT = {
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "*": [".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."],
    "#": [".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."],
}
ARROW = ["...........", ".....#.....", "....###....", "...#####...", "..#######..", ".....#.....",
         ".....#.....", ".....#.....", ".....#.....", ".....#.....", "..........."]
PIN = ["...........", "...#####...", "...#...#...", "...#...#...", "...#...#...", "..#######..",
       ".....#.....", ".....#.....", ".....#.....", ".....#.....", "..........."]


def write_png_1bit(path, rows):
    """rows: lists of 0 (black) / 1 (white)."""
    width, height = len(rows[0]), len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for start in range(0, width, 8):
            byte = 0
            for bit in range(8):
                x = start + bit
                if x < width and row[x]:
                    byte |= 0x80 >> bit
            raw.append(byte)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def glyph_strip(glyphs):
    rows = [[1] * (11 * len(glyphs)) for _ in range(11)]
    for i, glyph in enumerate(glyphs):
        dx = i * 11 + (11 - len(glyph[0])) // 2
        dy = (11 - len(glyph)) // 2
        for y, line in enumerate(glyph):
            for x, c in enumerate(line):
                if c == "#":
                    rows[dy + y][dx + x] = 0
    return rows


def lzw_gif(path, width, height, palette, pixels):
    """An 8-bit GIF with a plain LZW stream (the table restarts when it is full)."""
    min_code = 8
    clear, end = 1 << min_code, (1 << min_code) + 1
    codes = []
    table = {bytes([i]): i for i in range(256)}
    next_code = end + 1
    size = min_code + 1
    bits = []

    def emit(code):
        nonlocal bits
        codes.append((code, size))

    emit(clear)
    current = b""
    for p in pixels:
        candidate = current + bytes([p])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(256)}
            next_code = end + 1
            size = min_code + 1
        current = bytes([p])
    emit(table[current])
    emit(end)
    stream = bytearray()
    acc, nbits = 0, 0
    for code, width_bits in codes:
        acc |= code << nbits
        nbits += width_bits
        while nbits >= 8:
            stream.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        stream.append(acc & 0xFF)
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0))
    for r, g, b in palette + [(0, 0, 0)] * (256 - len(palette)):
        data += bytes([r, g, b])
    data += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + bytes([min_code])
    for i in range(0, len(stream), 255):
        block = stream[i:i + 255]
        data += bytes([len(block)]) + block
    data += b"\x00;"
    with open(path, "wb") as out:
        out.write(data)


def splash(width, height):
    """A pelican in grey and orange over a green prompt, on black, drawn on a 170 x 130 unit grid."""
    palette = [(0, 0, 0), (90, 90, 96), (200, 200, 206), (240, 240, 244), (244, 150, 40), (60, 200, 90),
               (30, 34, 40)]
    k = width / 170.0
    pixels = bytearray(width * height)

    def inside_ellipse(x, y, cx, cy, rx, ry):
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0

    for py in range(height):
        for px in range(width):
            x, y = px / k, py / k
            c = 0
            if 8 <= x <= 130 and 84 <= y <= 124:
                c = 6  # the terminal panel
                if 14 <= x <= 22 and 94 <= y <= 108 and (22 - x) >= abs(y - 101) * 0.7:
                    c = 5  # the prompt's '>'
                if 28 <= x <= 46 and 106 <= y <= 109:
                    c = 5  # the cursor
            if inside_ellipse(x, y, 92, 58, 34, 20):
                c = 2  # body
            if inside_ellipse(x, y, 84, 54, 22, 11):
                c = 3  # wing
            if 112 <= x <= 122 and 22 <= y <= 58:
                c = 2  # neck
            if inside_ellipse(x, y, 122, 22, 10, 8):
                c = 3  # head
            if inside_ellipse(x, y, 125, 20, 1.8, 1.8):
                c = 0  # eye
            if 128 <= x <= 162 and 20 <= y <= 30 and y <= 20 + (162 - x) * 0.3 + 4:
                c = 4  # beak and pouch
            if 96 <= x <= 100 and 76 <= y <= 84 or 82 <= x <= 86 and 76 <= y <= 84:
                c = 4  # legs
            pixels[py * width + px] = c
    return palette, pixels


def chime(path):
    rate = 11025
    samples = bytearray()
    for tone, length in ((880.0, 0.12), (1320.0, 0.18)):
        n = int(rate * length)
        for i in range(n):
            envelope = 1.0 - i / n
            samples.append(128 + int(90 * envelope * math.sin(2 * math.pi * tone * i / rate)))
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8)
    header += b"data" + struct.pack("<I", len(samples))
    with open(path, "wb") as out:
        out.write(header + samples)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    order = "1234567890*#"
    write_png_1bit(os.path.join(folder, "phonekeys.png"), glyph_strip([FONT[c] for c in order]))
    write_png_1bit(os.path.join(folder, "pagekey.png"), glyph_strip([ARROW, PIN]))
    for width, height in ((170, 130), (340, 260)):
        palette, pixels = splash(width, height)
        lzw_gif(os.path.join(folder, "splash%d.gif" % width), width, height, palette, pixels)
    chime(os.path.join(folder, "notification.wav"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the byte streams the terminal benchmark feeds to the interpreter.

    generate_terminal_streams.py PLAIN_OUT DENSE_OUT SGR_OUT [MEBIBYTES]

plain: printable ASCII text in lines of 20 to 100 characters ended by CR LF.
dense: what full-screen programs send: colour directory listings (SGR around names) and
top-like redraws (cursor home, absolute cursor moves, erase to end of line, reverse and
coloured fields, a scroll region with index and reverse index).
sgr: what editors, process viewers and colour listings write on a 256-colour or truecolour
terminal: a syntax-coloured editor screen (a colour change every few characters, 256-colour
and 24-bit foregrounds and backgrounds, bold and italic and underline, a status line, erase
to end of line and erase characters, the cursor hidden around each redraw, scrolling by a
region with insert and delete line), meter bars and a coloured process table, and listings
with 256-colour names.

Both are generated from fixed seeds, so every run measures the same bytes.
"""
import random
import sys


def plain(size, rng):
    out = bytearray()
    alphabet = bytes(range(0x20, 0x7F))
    while len(out) < size:
        n = rng.randint(20, 100)
        out += bytes(rng.choices(alphabet, k=n))
        out += b"\r\n"
    return bytes(out[:size])


def listing(rng):
    colours = [b"01;34", b"01;32", b"00", b"01;36", b"40;33;01", b"01;35", b"31"]
    out = bytearray()
    for _ in range(rng.randint(10, 30)):
        name = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz_.-0123456789") for _ in range(rng.randint(3, 14)))
        out += b"-rw-r--r-- 1 user group %8d Jan %2d 12:%02d " % (rng.randint(0, 10**7), rng.randint(1, 31), rng.randint(0, 59))
        out += b"\x1b[0m\x1b[" + rng.choice(colours) + b"m" + name.encode() + b"\x1b[0m\r\n"
    return bytes(out)


def redraw(rng, rows=24):
    out = bytearray(b"\x1b[H")
    out += b"\x1b[1mstatus - 12:%02d:%02d up 3 days, load average: %.2f, %.2f, %.2f\x1b[m\x1b[K\r\n" % (
        rng.randint(0, 59), rng.randint(0, 59), rng.random() * 4, rng.random() * 4, rng.random() * 4)
    out += b"Tasks: \x1b[1m%d\x1b[m total, \x1b[1m%d\x1b[m running\x1b[K\r\n" % (rng.randint(100, 300), rng.randint(1, 9))
    out += b"\x1b[7m  PID USER      PR  NI    VIRT    RES  S  %CPU %MEM     TIME+ COMMAND      \x1b[m\r\n"
    out += b"\x1b[K"
    for row in range(4, rows):
        out += b"\x1b[%d;1H" % (row + 1)
        if rng.random() < 0.3:
            out += b"\x1b[1;3%dm" % rng.randint(1, 7)
        out += b"%5d %-8s  20   0 %7d %6d  %s %5.1f %4.1f %3d:%05.2f %-12s" % (
            rng.randint(1, 99999), rng.choice([b"root", b"user", b"daemon"]), rng.randint(0, 10**6),
            rng.randint(0, 10**5), rng.choice([b"S", b"R", b"D"]), rng.random() * 100, rng.random() * 10,
            rng.randint(0, 999), rng.random() * 60, rng.choice([b"shell", b"server", b"worker/0:1", b"monitor", b"editor"]))
        out += b"\x1b[m\x1b[K"
    if rng.random() < 0.2:
        out += b"\x1b[5;%dr\x1b[%d;1H\x1bD\x1b[5;1H\x1bM\x1b[r" % (rows, rows)
    return bytes(out)


WORDS = [b"if", b"for", b"return", b"static", b"const", b"int", b"char", b"while", b"struct", b"void",
         b"size", b"count", b"buffer", b"next", b"state", b"line", b"value", b"(", b")", b"{", b"}", b";",
         b"=", b"+=", b"->", b"0", b"42", b'"text"', b"// note"]


def colour(rng, ground):
    """An SGR colour parameter string: 256-colour or 24-bit, foreground (3) or background (4)."""
    if rng.random() < 0.5:
        return b"%d8;5;%d" % (ground, rng.randint(0, 255))
    return b"%d8;2;%d;%d;%d" % (ground, rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255))


def editor(rng, rows=24, cols=80):
    out = bytearray(b"\x1b[?25l")
    background = colour(rng, 4)
    first, last = rng.choice([(1, rows - 2), (rng.randint(1, 8), rows - 2)])
    if rng.random() < 0.3:
        # scroll the text area as an editor does on Ctrl-E / Ctrl-Y
        out += b"\x1b[%d;%dr\x1b[%d;1H" % (first, last, first)
        out += b"\x1b[%dM" % rng.randint(1, 3) if rng.random() < 0.5 else b"\x1b[%dL" % rng.randint(1, 3)
        out += b"\x1b[r"
        first = last - rng.randint(1, 3)
    for row in range(first, last + 1):
        out += b"\x1b[%d;1H\x1b[38;5;%dm%4d \x1b[m" % (row, rng.randint(230, 250), rng.randint(1, 9999))
        out += b"\x1b[" + background + b"m"
        width = 5
        for _ in range(rng.randint(0, 12)):
            word = rng.choice(WORDS)
            attributes = rng.choice([b"", b"1;", b"3;", b"4;", b"22;23;24;"])
            piece = b"\x1b[" + attributes + colour(rng, 3) + b"m" + word + b" "
            if width + len(word) + 1 > cols:
                break
            width += len(word) + 1
            out += piece
        out += b"\x1b[K" if rng.random() < 0.8 else b"\x1b[%dX" % (cols - width)
        out += b"\x1b[m"
    out += b"\x1b[%d;1H\x1b[1;38;2;20;20;20;48;2;180;200;%dm NORMAL \x1b[22;38;5;%d;48;5;%dm main.c  " % (
        rows - 1, rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255))
    out += b"\x1b[K\x1b[m\x1b[%d;1H%d,%d\x1b[K" % (rows, rng.randint(1, 9999), rng.randint(1, 80))
    out += b"\x1b[%d;%dH\x1b[?25h" % (rng.randint(1, rows - 2), rng.randint(1, cols))
    return bytes(out)


def viewer(rng, rows=24):
    out = bytearray(b"\x1b[?25l\x1b[H")
    for cpu in range(4):
        used = rng.randint(0, 40)
        out += b"\x1b[%d;3H\x1b[38;5;39m%d\x1b[38;5;250m[" % (cpu + 1, cpu)
        out += b"\x1b[38;5;%dm" % rng.choice([34, 40, 46]) + b"|" * (used // 2)
        out += b"\x1b[38;2;220;%d;60m" % rng.randint(0, 255) + b"|" * (used - used // 2)
        out += b"\x1b[%dC\x1b[38;5;250m%5.1f%%]\x1b[m\x1b[K" % (40 - used, rng.random() * 100)
    out += b"\x1b[6;1H\x1b[30;48;5;114m  PID USER       PRI  NI  VIRT   RES S CPU% MEM%   TIME+  Command\x1b[K\x1b[m"
    for row in range(7, rows):
        out += b"\x1b[%d;1H" % row
        if rng.random() < 0.1:
            out += b"\x1b[30;48;5;75m"
        out += b"\x1b[38;5;%dm%5d \x1b[38;5;%dm%-9s\x1b[39m %3d %3d " % (
            rng.randint(100, 255), rng.randint(1, 99999), rng.randint(100, 255),
            rng.choice([b"root", b"user", b"daemon"]), rng.randint(0, 40), rng.randint(-20, 19))
        out += b"\x1b[38;2;%d;%d;%dm%5dM\x1b[39m \x1b[1m%4dM\x1b[22m %s \x1b[38;5;%dm%4.1f\x1b[39m %4.1f " % (
            rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255), rng.randint(1, 9999),
            rng.randint(1, 999), rng.choice([b"S", b"R", b"D"]), rng.randint(0, 255), rng.random() * 100,
            rng.random() * 10)
        out += b"%3d:%05.2f \x1b[38;5;%dm%s\x1b[m\x1b[K" % (
            rng.randint(0, 999), rng.random() * 60, rng.randint(0, 255),
            rng.choice([b"/usr/bin/shell", b"server --workers 4", b"worker/0:1", b"monitor", b"editor main.c"]))
    out += b"\x1b[J\x1b[?25h"
    return bytes(out)


def colour_listing(rng):
    out = bytearray()
    for _ in range(rng.randint(10, 30)):
        name = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz_.-0123456789") for _ in range(rng.randint(3, 14)))
        out += b"drwxr-xr-x 2 user group %8d Jan %2d 12:%02d " % (
            rng.randint(0, 10**7), rng.randint(1, 31), rng.randint(0, 59))
        out += b"\x1b[0m\x1b[01;38;5;%dm" % rng.randint(0, 255) + name.encode() + b"\x1b[0m"
        if rng.random() < 0.3:
            out += b" -> \x1b[38;2;%d;%d;%dm%s\x1b[0m" % (
                rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255), name.encode())
        out += b"\r\n"
    return bytes(out)


def sgr(size, rng):
    out = bytearray()
    while len(out) < size:
        pick = rng.random()
        out += editor(rng) if pick < 0.45 else viewer(rng) if pick < 0.75 else colour_listing(rng)
    return bytes(out[:size])


def dense(size, rng):
    out = bytearray()
    while len(out) < size:
        out += listing(rng) if rng.random() < 0.4 else redraw(rng)
    return bytes(out[:size])


def main():
    mebibytes = int(sys.argv[4]) if len(sys.argv) > 4 else 64
    size = mebibytes << 20
    with open(sys.argv[1], "wb") as f:
        f.write(plain(size, random.Random(1)))
    with open(sys.argv[2], "wb") as f:
        f.write(dense(size, random.Random(2)))
    with open(sys.argv[3], "wb") as f:
        f.write(sgr(size, random.Random(3)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the byte streams the terminal benchmark feeds to the interpreter.

    generate_terminal_streams.py PLAIN_OUT DENSE_OUT [MEBIBYTES]

plain: printable ASCII text in lines of 20 to 100 characters ended by CR LF.
dense: what full-screen programs send: colour directory listings (SGR around names) and
top-like redraws (cursor home, absolute cursor moves, erase to end of line, reverse and
coloured fields, a scroll region with index and reverse index).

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


def dense(size, rng):
    out = bytearray()
    while len(out) < size:
        out += listing(rng) if rng.random() < 0.4 else redraw(rng)
    return bytes(out[:size])


def main():
    mebibytes = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    size = mebibytes << 20
    with open(sys.argv[1], "wb") as f:
        f.write(plain(size, random.Random(1)))
    with open(sys.argv[2], "wb") as f:
        f.write(dense(size, random.Random(2)))


if __name__ == "__main__":
    main()

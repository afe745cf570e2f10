#!/usr/bin/python3
"""An SSH2 server on Python's asyncssh whose "sftp" subsystem is a small SFTP version 3 server
written here, over a fixed tree, that misbehaves by folder:

  /home/u          the login folder ("." resolves here): files a.c and b, folder src
  /home/u/src      file main.c
  /split           every answer byte by byte, in one channel data message each
  /late            the OPENDIR answer comes after --delay seconds (later requests are answered)
  /huge            the READDIR answer announces a length of 0xFFFFFFF0 bytes
  /overflow        a NAME answer whose count (1000000) exceeds the entries it holds (2)
  /names           entries "../x", "a/b", ".", "..", "" and "ok"
  /drop            the READDIR answer never comes: the connection is dropped after --delay seconds
  /endless         every READDIR is answered with one new entry, never with the end of the list
  /bignames        the same with entries whose names are 240 KiB long
  /links           links a0...a19 whose STAT, REALPATH and READLINK are never answered

With --version N the INIT is answered with that version. It logs USER in with PASSWORD and makes
an RSA host key at start (its public blob, base64, goes to FOLDER/host_rsa.pub).

  hostile_sftp_server.py --folder DIR [--port N] --password USER:PASSWORD [--version N] [--delay S]

Prints "port=N" once it listens on 127.0.0.1 (port 0: one the system picks).
"""
import argparse
import asyncio
import struct

import asyncssh

from asyncssh_common import run, serve_password_logins

FXP_INIT, FXP_VERSION, FXP_CLOSE, FXP_OPENDIR, FXP_READDIR = 1, 2, 4, 11, 12
FXP_REALPATH, FXP_STAT, FXP_READLINK = 16, 17, 19
FXP_STATUS, FXP_HANDLE, FXP_NAME, FXP_ATTRS = 101, 102, 104, 105
FOLDER, FILE, LINK = 0o040755, 0o100644, 0o120777

TREE = {
    "/": [("home", FOLDER), ("split", FOLDER), ("late", FOLDER), ("huge", FOLDER), ("overflow", FOLDER),
          ("names", FOLDER), ("drop", FOLDER), ("endless", FOLDER), ("bignames", FOLDER), ("links", FOLDER)],
    "/home": [("u", FOLDER)],
    "/home/u": [("a.c", FILE), ("b", FILE), ("src", FOLDER)],
    "/home/u/src": [("main.c", FILE)],
    "/split": [("one", FILE), ("two", FOLDER)],
    "/late": [("slow", FILE)],
    "/huge": [],
    "/overflow": [("first", FILE), ("second", FILE)],
    "/names": [("../x", FILE), ("a/b", FILE), (".", FOLDER), ("..", FOLDER), ("", FILE), ("ok", FILE)],
    "/drop": [],
    "/endless": [],
    "/bignames": [],
    "/links": [("a%d" % i, LINK) for i in range(20)],
}
ENDLESS = ("/endless", "/bignames")


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--password", required=True)
    parser.add_argument("--version", type=int, default=3)
    parser.add_argument("--delay", type=float, default=2.0)
    return parser.parse_args()


def string(data):
    if isinstance(data, str):
        data = data.encode()
    return struct.pack(">I", len(data)) + data


def attrs(mode, size=0):
    return struct.pack(">IQI", 0x1 | 0x4, size, mode)


def packet(kind, body):
    return struct.pack(">IB", len(body) + 1, kind) + body


def resolve(path):
    if path in ("", "."):
        return "/home/u"
    if path.startswith("./"):
        path = "/home/u/" + path[2:]
    if not path.startswith("/"):
        path = "/home/u/" + path
    parts = []
    for part in path.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if parts:
                parts.pop()
        else:
            parts.append(part)
    return "/" + "/".join(parts)


class SftpSession(asyncssh.SSHServerSession):
    """The terminal (a prompt, then quiet) or the "sftp" subsystem, answered in order."""

    def __init__(self, options):
        self.options = options
        self.chan = None
        self.sftp = False
        self.received = b""
        self.requests = asyncio.Queue()
        self.handles = {}
        self.next_handle = 0
        self.endless = 0

    def connection_made(self, chan):
        self.chan = chan
        chan.set_encoding(None)

    def pty_requested(self, term_type, term_size, term_modes):
        return True

    def shell_requested(self):
        return True

    def subsystem_requested(self, subsystem):
        self.sftp = subsystem == "sftp"
        return self.sftp

    def session_started(self):
        if self.sftp:
            asyncio.get_event_loop().create_task(self.serve())
        else:
            self.chan.write(b"ready\r\n")

    def data_received(self, data, datatype):
        if not self.sftp:
            return
        self.received += data
        while len(self.received) >= 4:
            length = struct.unpack(">I", self.received[:4])[0]
            if len(self.received) < 4 + length:
                break
            self.requests.put_nowait(self.received[4:4 + length])
            self.received = self.received[4 + length:]

    async def send(self, data, split=False):
        if split:
            for i in range(len(data)):
                self.chan.write(data[i:i + 1])
                await asyncio.sleep(0.001)
        else:
            self.chan.write(data)

    async def serve(self):
        while True:
            body = await self.requests.get()
            await self.answer(body[0], body[1:])

    def status(self, request, code):
        return packet(FXP_STATUS, struct.pack(">II", request, code) + string("") + string(""))

    async def answer(self, kind, body):
        if kind == FXP_INIT:
            await self.send(packet(FXP_VERSION, struct.pack(">I", self.options.version)))
            return
        request = struct.unpack(">I", body[:4])[0]
        length = struct.unpack(">I", body[4:8])[0]
        argument = body[8:8 + length]
        if kind in (FXP_OPENDIR, FXP_REALPATH, FXP_STAT, FXP_READLINK):
            path = resolve(argument.decode(errors="replace"))
            if kind != FXP_OPENDIR and path.startswith("/links/"):
                return
        else:
            path = self.handles.get(argument, (None,))[0]
        split = path is not None and path.startswith("/split")
        if kind == FXP_REALPATH:
            await self.send(packet(FXP_NAME, struct.pack(">II", request, 1) + string(path) + string("") +
                                   struct.pack(">I", 0)), split)
        elif kind == FXP_OPENDIR:
            if path not in TREE:
                await self.send(self.status(request, 2), split)
                return
            if path == "/late":
                asyncio.get_event_loop().call_later(self.options.delay, self.late_handle, request, path)
                return
            await self.send(packet(FXP_HANDLE, struct.pack(">I", request) + string(self.new_handle(path))), split)
        elif kind == FXP_READDIR:
            entry = self.handles.get(argument)
            if entry is None:
                await self.send(self.status(request, 4))
                return
            path, sent = entry
            if path == "/huge":
                self.chan.write(struct.pack(">I", 0xFFFFFFF0) + bytes([FXP_NAME]) + b"\0" * 64)
                return
            if path == "/drop":
                await asyncio.sleep(self.options.delay)
                self.chan.get_extra_info("connection").abort()
                return
            if path in ENDLESS:
                self.endless += 1
                name = ("%d-" % self.endless) + ("n" * (240 * 1024) if path == "/bignames" else "")
                body = struct.pack(">II", request, 1) + string(name) + string("") + attrs(FILE)
                await self.send(packet(FXP_NAME, body))
                return
            if sent:
                await self.send(self.status(request, 1), split)
                return
            self.handles[argument] = (path, True)
            names = TREE[path]
            count = 1000000 if path == "/overflow" else len(names)
            body = struct.pack(">II", request, count)
            for name, mode in names:
                kind_letter = {FOLDER: "d", LINK: "l"}.get(mode, "-")
                body += string(name) + string(kind_letter + "rw-r--r--   1 u u 0 Jan  1 00:00 " + name) + attrs(mode)
            await self.send(packet(FXP_NAME, body), split)
        elif kind == FXP_CLOSE:
            self.handles.pop(argument, None)
            await self.send(self.status(request, 0), split)
        elif kind == FXP_STAT:
            parent, _, leaf = path.rpartition("/")
            for name, mode in TREE.get(parent or "/", []):
                if name == leaf:
                    await self.send(packet(FXP_ATTRS, struct.pack(">I", request) + attrs(mode)), split)
                    return
            await self.send(self.status(request, 2), split)
        else:
            await self.send(self.status(request, 8), split)

    def new_handle(self, path):
        self.next_handle += 1
        handle = ("h%d" % self.next_handle).encode()
        self.handles[handle] = (path, False)
        return handle

    def late_handle(self, request, path):
        self.chan.write(packet(FXP_HANDLE, struct.pack(">I", request) + string(self.new_handle(path))))


async def serve(options):
    await serve_password_logins(options, lambda: SftpSession(options))


def main():
    run(serve, arguments())


if __name__ == "__main__":
    main()

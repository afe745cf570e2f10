#!/usr/bin/env python3
"""A scripted Hayes-compatible modem on a pseudo-terminal, for the telephony tests.

    hayes_modem.py CONTROL_PORT DEVICE_LINK

The modem's side is a pseudo-terminal whose device is linked at DEVICE_LINK; the program under
test opens that device as the modem's serial port. A loopback TCP connection on CONTROL_PORT
drives and watches the modem, one line per item:

    to the modem:   ring [NUMBER [NAME]]  an incoming call: "RING", then "NMBR = " and "NAME = "
                                          lines when given
                    hangup                the far end hangs up a connected call: the device
                                          closes (the line's carrier is gone)
                    send TEXT             TEXT and CR LF to the device, in data mode
                    ping                  answered with "pong" once all before it is reported
    from the modem: cmd COMMAND           every command line the modem received
                    data HEX              bytes received in data mode (hex)
                    online / offline      data mode began / ended

Commands answer "OK" (ATE0V1, ATZ, ATH, AT...). ATD gives the answer of the number dialled:
5550001 "CONNECT 9600", 5550002 "BUSY", 5550003 "NO CARRIER", 5550004 "NO DIALTONE",
5550005 "NO ANSWER", 5550006 nothing; any other number "CONNECT 9600". ATA after a RING
connects with "CONNECT 9600", without one it is "NO CARRIER". Connected, the modem sends
"WELCOME" and CR LF, then echoes every byte back; "+++" framed by 50 ms of silence on each
side returns it to command mode with "OK".
"""
import os
import select
import socket
import sys
import time
import tty

ANSWERS = {
    "5550001": "CONNECT 9600",
    "5550002": "BUSY",
    "5550003": "NO CARRIER",
    "5550004": "NO DIALTONE",
    "5550005": "NO ANSWER",
    "5550006": None,
}
GUARD = 0.05


class Modem:
    def __init__(self, port, link):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(self.slave), link)
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(1)
        self.control = None
        self.control_input = b""
        self.command = b""
        self.online = False
        self.ringing = False
        self.last_data = 0.0

    def report(self, text):
        if self.control:
            try:
                self.control.sendall(text.encode() + b"\n")
            except OSError:
                self.control = None

    def reply(self, text):
        if self.master is not None:
            os.write(self.master, b"\r\n" + text.encode() + b"\r\n")

    def connect(self):
        self.reply("CONNECT 9600")
        self.online = True
        self.ringing = False
        self.last_data = time.monotonic()
        self.report("online")
        os.write(self.master, b"WELCOME\r\n")

    def on_command(self, line):
        self.report("cmd " + line)
        upper = line.upper()
        if upper.startswith("ATD"):
            number = "".join(c for c in upper[3:] if c.isdigit())
            answer = ANSWERS.get(number, "CONNECT 9600")
            if answer == "CONNECT 9600":
                self.connect()
            elif answer is not None:
                self.reply(answer)
        elif upper.startswith("ATA"):
            if self.ringing:
                self.connect()
            else:
                self.reply("NO CARRIER")
        elif upper.startswith("AT"):
            self.reply("OK")
        elif upper:
            self.reply("ERROR")

    def on_device(self, data):
        if self.online:
            quiet = time.monotonic() - self.last_data >= GUARD
            if data == b"+++" and quiet:
                ready, _, _ = select.select([self.master], [], [], GUARD * 2)
                if not ready:
                    self.online = False
                    self.command = b""
                    self.report("offline")
                    self.reply("OK")
                    return
            self.last_data = time.monotonic()
            self.report("data " + data.hex())
            os.write(self.master, data)
            return
        for byte in data:
            if byte in (13, 10):
                line = self.command.decode("latin-1").strip()
                self.command = b""
                if line:
                    self.on_command(line)
            elif len(self.command) < 256:
                self.command += bytes([byte])

    def on_control(self, line):
        words = line.split(" ", 2)
        if words[0] == "ring":
            self.ringing = True
            self.reply("RING")
            if len(words) > 1:
                self.reply("NMBR = " + words[1])
            if len(words) > 2:
                self.reply("NAME = " + words[2])
        elif words[0] == "hangup" and self.master is not None:
            os.close(self.master)
            os.close(self.slave)
            self.master = None
            self.online = False
            self.report("offline")
        elif words[0] == "ping":
            self.report("pong")
        elif words[0] == "send" and self.master is not None:
            os.write(self.master, line[5:].encode() + b"\r\n")

    def run(self):
        while True:
            watched = [self.server]
            if self.master is not None:
                watched.append(self.master)
            if self.control:
                watched.append(self.control)
            ready, _, _ = select.select(watched, [], [])
            if self.server in ready:
                self.control, _ = self.server.accept()
                self.control_input = b""
            if self.master is not None and self.master in ready:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                if data:
                    self.on_device(data)
            if self.control and self.control in ready:
                data = self.control.recv(4096)
                if not data:
                    self.control = None
                    continue
                self.control_input += data
                while b"\n" in self.control_input:
                    line, self.control_input = self.control_input.split(b"\n", 1)
                    self.on_control(line.decode().rstrip("\r"))


if __name__ == "__main__":
    Modem(int(sys.argv[1]), sys.argv[2]).run()

#!/usr/bin/python3
"""An SSH2 server on Python's asyncssh whose session channel misbehaves in one chosen way, for
the connection-layer tests. It logs USER in with PASSWORD, grants a pseudo-terminal, and then,
by --behaviour:

  unasked-channels   opens channels back to the client that it never asked for (forwarded
                     TCP and Unix-socket connections, an X11 connection without the forwarding
                     request), logs "refused: CODE" for each refusal,
                     then writes "after-refusals" and ends the session (exit status 0)
  past-window        sends --flood-bytes of data in raw data messages without waiting for the
                     client's window, then writes "flood-done" and ends the session
  over-window        sends one raw data message of 0x20001 bytes, one more than the window a
                     session channel opens with, then writes "flood-done"
  close-on-input     closes the channel as soon as the first input arrives
  silent-shell       never answers the "shell" request
  tiny-window        gives the session channel a window of 16 bytes and never adds to it (reading
                     stops) and writes "ready"
  agent-zero-window  opens an agent channel back to the client with a window of 0 that it never
                     adds to, sends an identities request on it, writes "agent-asked", and then
                     echoes what is typed to the session channel

It makes an RSA host key at start (its public blob, base64, goes to FOLDER/host_rsa.pub).

  hostile_ssh_server.py --folder DIR [--port N] --password USER:PASSWORD --behaviour NAME
                        [--flood-bytes N]

Prints "port=N" once it listens on 127.0.0.1 (port 0: one the system picks).
"""
import argparse
import asyncio
import sys

import asyncssh
from asyncssh import channel as ssh_channel
from asyncssh.constants import MSG_CHANNEL_DATA
from asyncssh.packet import String

from asyncssh_common import run, serve_password_logins

BEHAVIOURS = ("unasked-channels", "past-window", "over-window", "close-on-input", "silent-shell",
              "tiny-window", "agent-zero-window")
TINY_WINDOW_BYTES = 16
# SSH2_AGENTC_REQUEST_IDENTITIES (OpenSSH PROTOCOL.agent), framed.
AGENT_IDENTITIES_REQUEST = b"\x00\x00\x00\x01\x0b"
OPENING_WINDOW_BYTES = 0x20000
CHUNK_BYTES = 16384


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--password", required=True)
    parser.add_argument("--behaviour", choices=BEHAVIOURS, required=True)
    parser.add_argument("--flood-bytes", type=int, default=4 * 1024 * 1024)
    return parser.parse_args()


class HostileSession(asyncssh.SSHServerSession):
    def __init__(self, options):
        self.options = options
        self.chan = None
        self.closing = False

    def connection_made(self, chan):
        self.chan = chan

    def pty_requested(self, term_type, term_size, term_modes):
        return True

    def shell_requested(self):
        return True

    def session_started(self):
        asyncio.get_event_loop().create_task(self.run())

    async def run(self):
        behaviour = self.options.behaviour
        if behaviour == "unasked-channels":
            conn = self.chan.get_extra_info("connection")
            openers = (
                lambda: conn.create_connection(asyncssh.SSHTCPSession, "127.0.0.1", 1, "127.0.0.1", 2),
                lambda: conn.create_unix_connection(asyncssh.SSHUNIXSession, "/tmp/unasked.sock"),
                lambda: conn.create_x11_connection(asyncssh.SSHTCPSession, "127.0.0.1", 3),
            )
            for opener in openers:
                try:
                    await opener()
                    print("accepted", file=sys.stderr, flush=True)
                except asyncssh.ChannelOpenError as error:
                    print("refused: %d" % error.code, file=sys.stderr, flush=True)
            self.chan.write("after-refusals\r\n")
            self.chan.exit(0)
        elif behaviour == "past-window":
            # Raw data messages: asyncssh's own writer would wait for the window.
            chunk = String(b"f" * CHUNK_BYTES)
            for _ in range(self.options.flood_bytes // CHUNK_BYTES):
                self.chan.send_packet(MSG_CHANNEL_DATA, chunk)
            self.chan.write("flood-done\r\n")
            self.chan.exit(0)
        elif behaviour == "agent-zero-window":
            conn = self.chan.get_extra_info("connection")
            agent = conn.create_agent_channel(window=0)
            await agent.open(asyncssh.SSHUNIXSession)
            agent.write(AGENT_IDENTITIES_REQUEST)
            self.chan.write("agent-asked\r\n")
        elif behaviour == "tiny-window":
            # What the client sends past the first 16 bytes waits for an adjustment that never
            # comes.
            self.chan.pause_reading()
            self.chan.write("ready\r\n")
        elif behaviour == "over-window":
            self.chan.send_packet(MSG_CHANNEL_DATA, String(b"o" * (OPENING_WINDOW_BYTES + 1)))
            self.chan.write("flood-done\r\n")
        else:
            self.chan.write("ready\r\n")

    def data_received(self, data, datatype):
        if self.options.behaviour == "agent-zero-window":
            self.chan.write("echo:" + data)
        if self.options.behaviour == "close-on-input" and not self.closing:
            self.closing = True
            self.chan.close()


def keep_shell_unanswered():
    """The "shell" request goes into the channel's queue and is never answered."""
    service = ssh_channel.SSHServerChannel._service_next_request

    def silent(self):
        if self._request_queue and self._request_queue[0][0] == "shell":
            print("shell request withheld", file=sys.stderr, flush=True)
            return
        service(self)

    ssh_channel.SSHServerChannel._service_next_request = silent


async def serve(options):
    if options.behaviour == "silent-shell":
        keep_shell_unanswered()
    window = TINY_WINDOW_BYTES if options.behaviour == "tiny-window" else None
    await serve_password_logins(options, lambda: HostileSession(options), window=window)


def main():
    run(serve, arguments())


if __name__ == "__main__":
    main()

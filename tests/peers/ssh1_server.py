#!/usr/bin/python3
"""An SSH protocol 1.5 server for the tests: no SSH-1 server is packaged any more. It is checked
against a real SSH-1 client (ssh1_plink_check.sh runs PuTTY's plink -1 against it).

It speaks the binary packet format with CRC-32, the server-key/host-key exchange with the
double-RSA-encrypted session key, the ciphers des, 3des (three-pass inner CBC) and blowfish,
password, RSA and TIS challenge logins, zlib compression, a pseudo-terminal with a shell or a
command, window-size changes and MSG_PORT_OPEN (local and dynamic forwards of the client).
With --remote-forwards it grants port-forward requests and opens every connection to such a
port on the client (MSG_PORT_OPEN). With --server-opens it opens an X11, an agent and a port channel itself once the shell runs
and logs the client's answers ("open refused: 9001"...). With --agent-probe it grants agent
forwarding and, once the shell runs, opens agent channel 9100 and sends it, in one data message,
an RSA identities request and a request of an unknown type; it logs each answer ("agent-answer:
TYPE COUNT" for identities, "agent-answer: TYPE" else), then sends an RSA challenge for the first
identity listed and logs "agent-challenge: ok" when the response matches, then closes the channel.
With --x11-probe it grants X11 forwarding (logging "x11-forwarding: PROTOCOL COOKIE-LENGTH screen
N") and, once the shell runs, opens X11 channels 9200 and 9201, each starting with an X11
connection setup: 9200 with the cookie the client sent, 9201 with another. It logs the first
byte of the display's answer ("x11-reply: 9200 01"; 1 is success) and closes that channel, and
logs each close of the client ("x11 closed: 9201"). With --x11-opens N it grants X11
forwarding and, once the shell runs, opens N X11 channels (20000 on) at once; once all are
answered it logs "x11-opens: C confirmed R refused", and sends each confirmed one what
--x11-send names: nothing, a part of the setup (partial), the whole setup with the client's
cookie (setup), or that setup followed by data without end until the client closes the channel
(flood). This part has no real-client check.

  ssh1_server.py --folder DIR [--port N] [--password USER:PASSWORD] [--rsa-user USER:PUBFILE]
                 [--tis USER:ANSWER] [--ciphers des,3des,blowfish] [--no-compression]
                 [--host-bits N] [--server-bits N] [--no-auth] [--greeting TEXT] [--server-opens]
                 [--remote-forwards] [--agent-probe] [--x11-probe] [--x11-opens N]
                 [--x11-send nothing|partial|setup|flood]
                 [--hostile NAME]

The host key's public part goes to FOLDER/host_key.pub as "bits e n" (decimal). Everything the
client asked for is logged on stdout, one line each ("cipher: 3des", "auth: password ok",
"window: ROWS COLS WIDTH HEIGHT", "stdin: HEX", "compression: 6"...), so tests can read it.

Hostile behaviours (--hostile), each sent in place of the normal step:
  long-length       a packet length over 256 KiB as the first encrypted packet
  short-length      a packet of length 4 with a valid CRC
  bad-crc           the SUCCESS after the session key with its CRC flipped
  short-public-key  an SMSG_PUBLIC_KEY cut off inside the host key's modulus
  even-modulus      a host key whose modulus is even
"""
import argparse
import hashlib
import itertools
import os
import pty
import select
import socket
import struct
import subprocess
import sys
import threading
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, modes

try:
    from cryptography.hazmat.decrepit.ciphers import algorithms as legacy
except ImportError:  # releases before the legacy ciphers moved
    from cryptography.hazmat.primitives.ciphers import algorithms as legacy

MSG_DISCONNECT = 1
SMSG_PUBLIC_KEY = 2
CMSG_SESSION_KEY = 3
CMSG_USER = 4
CMSG_AUTH_RSA = 6
SMSG_AUTH_RSA_CHALLENGE = 7
CMSG_AUTH_RSA_RESPONSE = 8
CMSG_AUTH_PASSWORD = 9
CMSG_REQUEST_PTY = 10
CMSG_WINDOW_SIZE = 11
CMSG_EXEC_SHELL = 12
CMSG_EXEC_CMD = 13
SMSG_SUCCESS = 14
SMSG_FAILURE = 15
CMSG_STDIN_DATA = 16
SMSG_STDOUT_DATA = 17
SMSG_STDERR_DATA = 18
CMSG_EOF = 19
SMSG_EXITSTATUS = 20
MSG_CHANNEL_OPEN_CONFIRMATION = 21
MSG_CHANNEL_OPEN_FAILURE = 22
MSG_CHANNEL_DATA = 23
MSG_CHANNEL_CLOSE = 24
MSG_CHANNEL_CLOSE_CONFIRMATION = 25
SMSG_X11_OPEN = 27
CMSG_PORT_FORWARD_REQUEST = 28
MSG_PORT_OPEN = 29
CMSG_AGENT_REQUEST_FORWARDING = 30
SMSG_AGENT_OPEN = 31
MSG_IGNORE = 32
CMSG_EXIT_CONFIRMATION = 33
MSG_DEBUG = 36
CMSG_REQUEST_COMPRESSION = 37
CMSG_AUTH_TIS = 39
SMSG_AUTH_TIS_CHALLENGE = 40
CMSG_AUTH_TIS_RESPONSE = 41

CIPHER_NUMBERS = {"des": 2, "3des": 3, "blowfish": 6}
AUTH_RSA, AUTH_PASSWORD, AUTH_TIS = 2, 3, 5
MAX_PACKET = 256 * 1024
AGENT_PROBE_CHANNEL = 9100
# X11 probe channels: the client's cookie, then another.
X11_PROBE_CHANNELS = (9200, 9201)
X11_OPENS_FIRST = 20000
X11_SEND = ("nothing", "partial", "setup", "flood")
CMSG_X11_REQUEST_FORWARDING = 34
HOSTILE = ("long-length", "short-length", "bad-crc", "short-public-key", "even-modulus")


def log(text):
    print(text, flush=True)


def ssh_crc(data):
    # The SSH-1 CRC-32: the standard table, register starting at 0, no final inversion. zlib's
    # crc32 inverts on the way in and out, so start it from all ones and invert its result.
    return zlib.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF


def mpint(value):
    data = value.to_bytes((value.bit_length() + 7) // 8, "big")
    return struct.pack(">H", value.bit_length()) + data


def n_bytes(value):
    return value.to_bytes((value.bit_length() + 7) // 8, "big")


def x11_setup(cookie):
    # X11 connection setup, least significant byte first: protocol 11.0, MIT-MAGIC-COOKIE-1.
    def pad(data):
        return data + bytes(-len(data) % 4)
    name = b"MIT-MAGIC-COOKIE-1"
    return b"l\0" + struct.pack("<HHHH", 11, 0, len(name), len(cookie)) + b"\0\0" + pad(name) + pad(cookie)


def string(data):
    return struct.pack(">I", len(data)) + data


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise ValueError("message too short")
        part = self.data[self.pos:self.pos + n]
        self.pos += n
        return part

    def uint32(self):
        return struct.unpack(">I", self.take(4))[0]

    def string(self):
        return self.take(self.uint32())

    def mpint(self):
        bits = struct.unpack(">H", self.take(2))[0]
        return int.from_bytes(self.take((bits + 7) // 8), "big")


class CbcPasses:
    """A chain of CBC passes, each keeping its own IV over the whole stream."""

    def __init__(self, passes):
        self.passes = passes

    def update(self, data):
        for context in self.passes:
            data = context.update(data)
        return data


def des_pass(key, encrypt):
    cipher = Cipher(legacy.TripleDES(key * 3), modes.CBC(bytes(8)))
    return cipher.encryptor() if encrypt else cipher.decryptor()


class Blowfish:
    # SSH-1 Blowfish reverses the bytes of every 32-bit word before and after the CBC pass.
    def __init__(self, key, encrypt):
        cipher = Cipher(legacy.Blowfish(key), modes.CBC(bytes(8)))
        self.context = cipher.encryptor() if encrypt else cipher.decryptor()

    @staticmethod
    def swap(data):
        words = struct.unpack("<%dI" % (len(data) // 4), data)
        return struct.pack(">%dI" % len(words), *words)

    def update(self, data):
        return self.swap(self.context.update(self.swap(data)))


def make_cipher(name, key, encrypt):
    if name == "des":
        return des_pass(key[:8], encrypt)
    if name == "blowfish":
        return Blowfish(key, encrypt)
    k1, k2, k3 = key[:8], key[8:16], key[16:24]
    if encrypt:
        return CbcPasses([des_pass(k1, True), des_pass(k2, False), des_pass(k3, True)])
    return CbcPasses([des_pass(k3, False), des_pass(k2, True), des_pass(k1, False)])


class RsaKey:
    """Plain RSA on Python integers: the exchange needs keys below the 1024 bits that the
    cryptography library accepts (a server key under 512 bits makes the client ask)."""

    def __init__(self, n, e, d=None):
        self.n, self.e, self.d = n, e, d
        self.size = (n.bit_length() + 7) // 8

    @staticmethod
    def generate(bits):
        e = 65537
        while True:
            p, q = random_prime(bits - bits // 2), random_prime(bits // 2)
            n = p * q
            phi = (p - 1) * (q - 1)
            if n.bit_length() == bits and p != q and phi % e:
                return RsaKey(n, e, pow(e, -1, phi))

    def encrypt(self, data):
        # PKCS#1 v1.5 block type 2.
        filler = bytes(1 + b % 255 for b in os.urandom(self.size - 3 - len(data)))
        block = b"\x00\x02" + filler + b"\x00" + data
        return pow(int.from_bytes(block, "big"), self.e, self.n)

    def decrypt(self, value):
        block = pow(value, self.d, self.n).to_bytes(self.size, "big")
        end = block.find(b"\x00", 2)
        if block[:2] != b"\x00\x02" or end < 10:
            raise ValueError("bad PKCS#1 padding")
        return block[end + 1:]


def is_probable_prime(n):
    if n < 2 or any(n % p == 0 for p in (2, 3, 5, 7, 11, 13)):
        return n in (2, 3, 5, 7, 11, 13)
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for _ in range(32):
        x = pow(2 + int.from_bytes(os.urandom(16), "big") % (n - 3), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def random_prime(bits):
    while True:
        candidate = int.from_bytes(os.urandom((bits + 7) // 8), "big")
        candidate = candidate % (1 << bits) | (3 << (bits - 2)) | 1
        if is_probable_prime(candidate):
            return candidate


class Closed(Exception):
    pass


class Connection:
    def __init__(self, sock, options, host_key, server_key):
        self.sock, self.options = sock, options
        self.host_key, self.server_key = host_key, server_key
        self.encrypt = self.decrypt = None
        self.deflate = self.inflate = None
        self.send_lock = threading.Lock()
        self.channels = {}
        self.next_channel = 1
        self.closed_halves = {}
        self.pending = {}  # channels this server opened, by number, until the client answers
        self.numbers = itertools.count(10000)
        self.child = None
        self.agent_granted = False
        self.agent_remote = None  # the client's number of the agent probe channel
        self.x11_remote = {}  # the client's numbers of the X11 probe channels
        self.agent_bytes = b""
        self.agent_challenge = b""
        self.x11_cookie = None  # the cookie the client gave with its X11 request
        self.x11_replied = set()
        self.x11_answers = {}  # the answers to --x11-opens: number -> confirmed
        self.x11_closed = set()  # X11 channels the client closed

    # Packets.
    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise Closed()
            data += part
        return data

    def read_packet(self):
        length = struct.unpack(">I", self.recv_exact(4))[0]
        if length < 5 or length > MAX_PACKET:
            raise ValueError("bad packet length %d" % length)
        body = self.recv_exact(length + 8 - length % 8)
        if self.decrypt:
            body = self.decrypt.update(body)
        if ssh_crc(body[:-4]) != struct.unpack(">I", body[-4:])[0]:
            raise ValueError("bad CRC")
        payload = body[8 - length % 8:-4]
        if self.inflate:
            payload = self.inflate.decompress(payload)
        return payload[0], payload[1:]

    def frame(self, kind, data, crc_flip=0, length=None):
        payload = bytes([kind]) + data
        if self.deflate:
            payload = self.deflate.compress(payload) + self.deflate.flush(zlib.Z_SYNC_FLUSH)
        if length is None:
            length = len(payload) + 4
        pad = 8 - length % 8
        body = (os.urandom(pad) if self.encrypt else bytes(pad)) + payload
        body += struct.pack(">I", ssh_crc(body) ^ crc_flip)
        if self.encrypt:
            body = self.encrypt.update(body)
        return struct.pack(">I", length) + body

    def send(self, kind, data=b"", **frame_options):
        with self.send_lock:
            self.sock.sendall(self.frame(kind, data, **frame_options))

    def wait(self):
        # The next message other than IGNORE and DEBUG; a disconnect is logged and ends the
        # connection.
        while True:
            kind, data = self.read_packet()
            if kind == MSG_DISCONNECT:
                log("disconnect: %s" % Reader(data).string().decode("utf-8", "replace"))
                raise Closed()
            if kind not in (MSG_IGNORE, MSG_DEBUG):
                return kind, data

    # Key exchange.
    def public_key_message(self):
        hostile = self.options.hostile
        host, server = self.host_key, self.server_key
        host_n = host.n + 1 if hostile == "even-modulus" else host.n
        ciphers = sum(1 << CIPHER_NUMBERS[name] for name in self.options.ciphers.split(","))
        auths = 0
        if self.options.password:
            auths |= 1 << AUTH_PASSWORD
        if self.options.rsa_user:
            auths |= 1 << AUTH_RSA
        if self.options.tis:
            auths |= 1 << AUTH_TIS
        message = (self.cookie + struct.pack(">I", server.n.bit_length()) + mpint(server.e) + mpint(server.n)
                   + struct.pack(">I", host_n.bit_length()) + mpint(host.e) + mpint(host_n))
        if hostile == "short-public-key":
            return message[:8 + 4 + len(mpint(server.e)) + len(mpint(server.n)) + 4 + len(mpint(host.e)) + 20]
        return message + struct.pack(">III", 0, ciphers, auths)

    def key_exchange(self):
        if self.options.hostile:
            log("hostile: %s" % self.options.hostile)
        self.cookie = os.urandom(8)
        self.send(SMSG_PUBLIC_KEY, self.public_key_message())
        kind, data = self.wait()
        if kind != CMSG_SESSION_KEY:
            raise ValueError("expected the session key, got %d" % kind)
        reader = Reader(data)
        number = reader.take(1)[0]
        if reader.take(8) != self.cookie:
            raise ValueError("cookie mismatch")
        encrypted = reader.mpint()
        reader.uint32()
        names = {v: k for k, v in CIPHER_NUMBERS.items()}
        if number not in names or names[number] not in self.options.ciphers.split(","):
            raise ValueError("cipher %d not offered" % number)
        host_n, server_n = self.host_key.n, self.server_key.n
        smaller, larger = sorted((self.host_key, self.server_key), key=lambda k: k.n)
        inner = int.from_bytes(larger.decrypt(encrypted), "big")
        session_key = smaller.decrypt(inner)
        if len(session_key) > 32:
            raise ValueError("session key too long")
        session_key = bytes(32 - len(session_key)) + session_key
        self.session_id = hashlib.md5(n_bytes(host_n) + n_bytes(server_n) + self.cookie).digest()
        session_key = bytes(a ^ b for a, b in zip(session_key[:16], self.session_id)) + session_key[16:]
        name = names[number]
        log("cipher: %s" % name)
        self.encrypt = make_cipher(name, session_key, True)
        self.decrypt = make_cipher(name, session_key, False)
        hostile = self.options.hostile
        if hostile == "long-length":
            self.sock.sendall(struct.pack(">I", 0x7FFFFFF0) + bytes(64))
            raise Closed()
        if hostile == "short-length":
            self.send(SMSG_SUCCESS, length=4)
            raise Closed()
        self.send(SMSG_SUCCESS, crc_flip=1 if hostile == "bad-crc" else 0)
        if hostile == "bad-crc":
            raise Closed()

    # Authentication.
    def authenticate(self):
        kind, data = self.wait()
        if kind != CMSG_USER:
            raise ValueError("expected the user name, got %d" % kind)
        user = Reader(data).string().decode("utf-8", "replace")
        log("user: %s" % user)
        if self.options.no_auth:
            self.send(SMSG_SUCCESS)
            return
        self.send(SMSG_FAILURE)
        while True:
            kind, data = self.wait()
            if kind == CMSG_AUTH_PASSWORD:
                ok = self.options.password == "%s:%s" % (user, Reader(data).string().decode("utf-8", "replace"))
                log("auth: password %s" % ("ok" if ok else "refused"))
            elif kind == CMSG_AUTH_RSA:
                ok = self.rsa_login(user, Reader(data).mpint())
            elif kind == CMSG_AUTH_TIS and self.options.tis:
                self.send(SMSG_AUTH_TIS_CHALLENGE, string(b"Challenge: 4711\nResponse: "))
                kind, data = self.wait()
                ok = (kind == CMSG_AUTH_TIS_RESPONSE
                      and self.options.tis == "%s:%s" % (user, Reader(data).string().decode("utf-8", "replace")))
                log("auth: tis %s" % ("ok" if ok else "refused"))
            else:
                ok = False
            if ok:
                self.send(SMSG_SUCCESS)
                return
            self.send(SMSG_FAILURE)

    def rsa_login(self, user, modulus):
        allowed = None
        if self.options.rsa_user:
            name, _, path = self.options.rsa_user.partition(":")
            with open(path) as file:
                bits, e, n = file.read().split()[:3]
            if name == user and int(n) == modulus:
                allowed = RsaKey(int(n), int(e))
        if allowed is None:
            log("auth: rsa unknown key")
            return False
        # A challenge whose first byte is not zero, so that both sides agree on its 32 bytes.
        challenge = bytes([1 + os.urandom(1)[0] % 255]) + os.urandom(31)
        self.send(SMSG_AUTH_RSA_CHALLENGE, mpint(allowed.encrypt(challenge)))
        kind, data = self.wait()
        ok = kind == CMSG_AUTH_RSA_RESPONSE and data[:16] == hashlib.md5(challenge + self.session_id).digest()
        log("auth: rsa %s" % ("ok" if ok else "refused"))
        return ok

    # The session.
    def preparation(self):
        terminal = None
        while True:
            kind, data = self.wait()
            reader = Reader(data)
            if kind == CMSG_REQUEST_COMPRESSION:
                level = reader.uint32()
                log("compression: %d" % level)
                if self.options.no_compression or not 1 <= level <= 9:
                    self.send(SMSG_FAILURE)
                else:
                    self.send(SMSG_SUCCESS)
                    self.deflate = zlib.compressobj(level)
                    self.inflate = zlib.decompressobj()
            elif kind == CMSG_REQUEST_PTY:
                name = reader.string().decode("ascii", "replace")
                rows, cols, width, height = (reader.uint32() for _ in range(4))
                terminal = (name, rows, cols)
                log("pty: %s %d %d %d %d" % (name, rows, cols, width, height))
                self.send(SMSG_SUCCESS)
            elif kind == CMSG_EXEC_SHELL:
                log("shell")
                return terminal, None
            elif kind == CMSG_EXEC_CMD:
                command = reader.string().decode("utf-8", "replace")
                log("exec: %s" % command)
                return terminal, command
            elif kind == CMSG_WINDOW_SIZE:
                log("window: %d %d %d %d" % tuple(reader.uint32() for _ in range(4)))
            elif kind == CMSG_PORT_FORWARD_REQUEST and self.options.remote_forwards:
                port = reader.uint32()
                host = reader.string()
                host_port = reader.uint32()
                log("port-forward: %d %s %d" % (port, host.decode("ascii", "replace"), host_port))
                listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                listener.bind(("127.0.0.1", port))
                listener.listen(8)
                threading.Thread(target=self.forward_accept, args=(listener, host, host_port), daemon=True).start()
                self.send(SMSG_SUCCESS)
            elif kind == CMSG_AGENT_REQUEST_FORWARDING and self.options.agent_probe:
                log("agent-forwarding: granted")
                self.agent_granted = True
                self.send(SMSG_SUCCESS)
            elif kind == CMSG_X11_REQUEST_FORWARDING and (self.options.x11_probe or self.options.x11_opens):
                protocol = reader.string().decode("ascii", "replace")
                cookie = reader.string()
                screen = reader.uint32()
                log("x11-forwarding: %s %d screen %d" % (protocol, len(cookie), screen))
                self.x11_cookie = bytes.fromhex(cookie.decode("ascii"))
                self.send(SMSG_SUCCESS)
            elif self.forwarding_message(kind, reader):
                pass
            else:
                # X11, agent and port-forward requests are refused.
                log("refused: %d" % kind)
                self.send(SMSG_FAILURE)

    def start_child(self, terminal, command):
        argv = ["/bin/sh", "-c", command] if command is not None else ["/bin/sh", "-i"]
        env = dict(os.environ, TERM=terminal[0] if terminal else "dumb", PS1="$ ")
        if terminal:
            pid, fd = pty.fork()
            if pid == 0:
                os.execve(argv[0], argv, env)
            import fcntl
            import termios
            fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", terminal[1], terminal[2], 0, 0))
            self.child, self.child_in, self.child_out = pid, fd, fd
        else:
            process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT)
            self.process = process
            self.child, self.child_in, self.child_out = process.pid, process.stdin.fileno(), process.stdout.fileno()

    def output_pump(self):
        while True:
            try:
                data = os.read(self.child_out, 4096)
            except OSError:
                data = b""
            if not data:
                break
            self.send(SMSG_STDOUT_DATA, string(data))
        _, status = os.waitpid(self.child, 0)
        self.send(SMSG_EXITSTATUS, struct.pack(">I", os.waitstatus_to_exitcode(status) & 0xFFFFFFFF))

    def port_open(self, reader):
        remote = reader.uint32()
        host = reader.string().decode("ascii", "replace")
        port = reader.uint32()
        log("port-open: %s %d" % (host, port))
        try:
            target = socket.create_connection((host, port), timeout=5)
            target.settimeout(None)
        except OSError:
            self.send(MSG_CHANNEL_OPEN_FAILURE, struct.pack(">I", remote))
            return
        local = self.next_channel
        self.next_channel += 1
        self.channels[local] = (remote, target)
        self.send(MSG_CHANNEL_OPEN_CONFIRMATION, struct.pack(">II", remote, local))
        if self.options.greeting:
            self.send(MSG_CHANNEL_DATA, struct.pack(">I", remote) + string(self.options.greeting.encode()))
        threading.Thread(target=self.channel_pump, args=(local,), daemon=True).start()

    def forward_accept(self, listener, host, host_port):
        # Each connection to a remote forward's port is opened on the client, naming the
        # target host in capitals (the client matches it without regard to case).
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            number = next(self.numbers)
            self.pending[number] = connection
            try:
                self.send(MSG_PORT_OPEN,
                          struct.pack(">I", number) + string(host.upper()) + struct.pack(">I", host_port))
            except OSError:
                # The client's connection is gone, and the forward with it.
                connection.close()
                listener.close()
                return

    def open_answer(self, kind, reader):
        number = reader.uint32()
        log("open %s: %d" % ("confirmed" if kind == MSG_CHANNEL_OPEN_CONFIRMATION else "refused", number))
        if number == AGENT_PROBE_CHANNEL and kind == MSG_CHANNEL_OPEN_CONFIRMATION:
            self.agent_remote = reader.uint32()
            # Two requests in one message: the client must answer both, in order.
            requests = string(bytes([1])) + string(bytes([42, 1, 2]))
            self.send(MSG_CHANNEL_DATA, struct.pack(">I", self.agent_remote) + string(requests))
            return
        if X11_OPENS_FIRST <= number < X11_OPENS_FIRST + self.options.x11_opens:
            self.x11_opens_answer(number, kind == MSG_CHANNEL_OPEN_CONFIRMATION, reader)
            return
        if number in X11_PROBE_CHANNELS and kind == MSG_CHANNEL_OPEN_CONFIRMATION:
            remote = reader.uint32()
            self.x11_remote[number] = remote
            cookie = self.x11_cookie if number == X11_PROBE_CHANNELS[0] else bytes(16)
            self.send(MSG_CHANNEL_DATA, struct.pack(">I", remote) + string(x11_setup(cookie)))
            return
        connection = self.pending.pop(number, None)
        if connection is None:
            return
        if kind == MSG_CHANNEL_OPEN_FAILURE:
            connection.close()
            return
        self.channels[number] = (reader.uint32(), connection)
        threading.Thread(target=self.channel_pump, args=(number,), daemon=True).start()

    def x11_opens_answer(self, number, confirmed, reader):
        self.x11_answers[number] = confirmed
        if confirmed:
            remote = reader.uint32()
            self.x11_remote[number] = remote
            setup = x11_setup(self.x11_cookie)
            what = self.options.x11_send
            if what == "partial":
                self.send(MSG_CHANNEL_DATA, struct.pack(">I", remote) + string(setup[:20]))
            elif what == "setup":
                self.send(MSG_CHANNEL_DATA, struct.pack(">I", remote) + string(setup))
            elif what == "flood":
                self.send(MSG_CHANNEL_DATA, struct.pack(">I", remote) + string(setup))
                threading.Thread(target=self.x11_flood, args=(number, remote), daemon=True).start()
        if len(self.x11_answers) == self.options.x11_opens:
            count = sum(self.x11_answers.values())
            log("x11-opens: %d confirmed %d refused" % (count, len(self.x11_answers) - count))

    def x11_flood(self, local, remote):
        chunk = struct.pack(">I", remote) + string(bytes(range(256)) * 64)
        try:
            while local not in self.x11_closed:
                self.send(MSG_CHANNEL_DATA, chunk)
        except OSError:
            pass

    def channel_pump(self, local):
        remote, target = self.channels[local]
        while True:
            try:
                data = target.recv(4096)
            except OSError:
                data = b""
            if not data:
                break
            self.send(MSG_CHANNEL_DATA, struct.pack(">I", remote) + string(data))
        if local in self.channels:
            self.send(MSG_CHANNEL_CLOSE, struct.pack(">I", remote))

    def agent_probe_message(self, kind, reader):
        if kind == MSG_CHANNEL_CLOSE_CONFIRMATION:
            log("agent channel closed")
            return
        if kind != MSG_CHANNEL_DATA:
            return
        self.agent_bytes += reader.string()
        while len(self.agent_bytes) >= 4:
            size = struct.unpack(">I", self.agent_bytes[:4])[0]
            if len(self.agent_bytes) < 4 + size:
                return
            answer = Reader(self.agent_bytes[4:4 + size])
            self.agent_bytes = self.agent_bytes[4 + size:]
            kind = answer.take(1)[0]
            if kind == 2:
                count = answer.uint32()
                log("agent-answer: 2 %d" % count)
                if count:
                    answer.uint32()
                    e, n = answer.mpint(), answer.mpint()
                    key = RsaKey(n, e)
                    self.agent_challenge = bytes([1 + os.urandom(1)[0] % 255]) + os.urandom(31)
                    request = (bytes([3]) + struct.pack(">I", n.bit_length()) + mpint(e) + mpint(n) +
                               mpint(key.encrypt(self.agent_challenge)) + self.session_id + struct.pack(">I", 1))
                    self.send(MSG_CHANNEL_DATA, struct.pack(">I", self.agent_remote) + string(string(request)))
            elif kind == 4:
                ok = answer.take(16) == hashlib.md5(self.agent_challenge + self.session_id).digest()
                log("agent-challenge: %s" % ("ok" if ok else "wrong"))
                self.send(MSG_CHANNEL_CLOSE, struct.pack(">I", self.agent_remote))
            else:
                log("agent-answer: %d" % kind)

    def x11_probe_message(self, local, kind, reader):
        remote = self.x11_remote[local]
        if kind == MSG_CHANNEL_DATA:
            data = reader.string()
            if local not in self.x11_replied and data:
                self.x11_replied.add(local)
                log("x11-reply: %d %s" % (local, data[:1].hex()))
                self.send(MSG_CHANNEL_CLOSE, struct.pack(">I", remote))
        elif kind == MSG_CHANNEL_CLOSE:
            log("x11 closed: %d" % local)
            self.x11_closed.add(local)
            self.send(MSG_CHANNEL_CLOSE_CONFIRMATION, struct.pack(">I", remote))
            if local not in self.x11_replied:
                self.send(MSG_CHANNEL_CLOSE, struct.pack(">I", remote))
        elif kind == MSG_CHANNEL_CLOSE_CONFIRMATION:
            log("x11 close confirmed: %d" % local)

    def channel_message(self, kind, reader):
        local = reader.uint32()
        if local == AGENT_PROBE_CHANNEL and self.agent_remote is not None:
            self.agent_probe_message(kind, reader)
            return
        if local in self.x11_remote:
            self.x11_probe_message(local, kind, reader)
            return
        if local not in self.channels:
            return
        remote, target = self.channels[local]
        if kind == MSG_CHANNEL_DATA:
            target.sendall(reader.string())
        elif kind == MSG_CHANNEL_CLOSE:
            # The client's input ended: the target's input ends too; its output still flows
            # until it ends (the pump's CHANNEL_CLOSE), which the client confirms.
            try:
                target.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            self.send(MSG_CHANNEL_CLOSE_CONFIRMATION, struct.pack(">I", remote))
            self.channel_half_done(local, "input")
        elif kind == MSG_CHANNEL_CLOSE_CONFIRMATION:
            self.channel_half_done(local, "output")

    def channel_half_done(self, local, half):
        # The channel goes once the client's input has ended and the end of the target's
        # output has been confirmed.
        done = self.closed_halves.setdefault(local, set())
        done.add(half)
        if len(done) == 2:
            del self.closed_halves[local]
            _, target = self.channels.pop(local)
            target.close()

    def forwarding_message(self, kind, reader):
        # Port opens and channel messages, which a client may send before its shell as well.
        if kind == MSG_PORT_OPEN:
            self.port_open(reader)
        elif kind in (MSG_CHANNEL_DATA, MSG_CHANNEL_CLOSE, MSG_CHANNEL_CLOSE_CONFIRMATION):
            self.channel_message(kind, reader)
        elif kind in (MSG_CHANNEL_OPEN_CONFIRMATION, MSG_CHANNEL_OPEN_FAILURE):
            self.open_answer(kind, reader)
        else:
            return False
        return True

    def session(self):
        terminal, command = self.preparation()
        self.start_child(terminal, command)
        threading.Thread(target=self.output_pump, daemon=True).start()
        if self.options.server_opens:
            # Channel numbers 9001 to 9003: an X11, an agent and a port open (to a port no
            # forward names); the client's answers are logged.
            self.send(SMSG_X11_OPEN, struct.pack(">I", 9001))
            self.send(SMSG_AGENT_OPEN, struct.pack(">I", 9002))
            self.send(MSG_PORT_OPEN, struct.pack(">I", 9003) + string(b"127.0.0.1") + struct.pack(">I", 1))
        if self.agent_granted:
            self.send(SMSG_AGENT_OPEN, struct.pack(">I", AGENT_PROBE_CHANNEL))
        if self.x11_cookie is not None and self.options.x11_probe:
            for number in X11_PROBE_CHANNELS:
                self.send(SMSG_X11_OPEN, struct.pack(">I", number))
        if self.x11_cookie is not None:
            for number in range(X11_OPENS_FIRST, X11_OPENS_FIRST + self.options.x11_opens):
                self.send(SMSG_X11_OPEN, struct.pack(">I", number))
        while True:
            kind, data = self.wait()
            reader = Reader(data)
            if kind == CMSG_STDIN_DATA:
                text = reader.string()
                log("stdin: %s" % text.hex())
                os.write(self.child_in, text)
            elif kind == CMSG_EOF:
                if self.child_in != self.child_out:
                    os.close(self.child_in)
            elif kind == CMSG_WINDOW_SIZE:
                log("window: %d %d %d %d" % tuple(reader.uint32() for _ in range(4)))
            elif self.forwarding_message(kind, reader):
                pass
            elif kind == CMSG_EXIT_CONFIRMATION:
                log("exit confirmed")
                return

    def serve(self):
        try:
            self.sock.sendall(b"SSH-1.5-TestFixture\n")
            line = b""
            while not line.endswith(b"\n") and len(line) < 256:
                part = self.sock.recv(1)
                if not part:
                    raise Closed()
                line += part
            log("client: %s" % line.strip().decode("ascii", "replace"))
            self.key_exchange()
            self.authenticate()
            log("authenticated")
            self.session()
        except Closed:
            log("closed")
        except (ValueError, OSError) as error:
            log("error: %s" % error)
        finally:
            if self.child:
                try:
                    os.kill(self.child, 9)
                except OSError:
                    pass
            for _, target in list(self.channels.values()):
                target.close()
            self.sock.close()


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--password", default="")
    parser.add_argument("--rsa-user", default="")
    parser.add_argument("--tis", default="")
    parser.add_argument("--ciphers", default="3des,blowfish,des")
    parser.add_argument("--no-compression", action="store_true")
    parser.add_argument("--no-auth", action="store_true")
    parser.add_argument("--host-bits", type=int, default=1024)
    parser.add_argument("--server-bits", type=int, default=768)
    parser.add_argument("--greeting", default="", help="data sent on every forwarded channel at once")
    parser.add_argument("--remote-forwards", action="store_true",
                        help="grant port-forward requests: listen on the port, open each connection on the client")
    parser.add_argument("--server-opens", action="store_true",
                        help="open an X11, an agent and a port channel once the shell runs")
    parser.add_argument("--agent-probe", action="store_true",
                        help="grant agent forwarding and put requests to the client's agent")
    parser.add_argument("--x11-probe", action="store_true",
                        help="grant X11 forwarding and open X11 channels with the right and a wrong cookie")
    parser.add_argument("--x11-opens", type=int, default=0,
                        help="grant X11 forwarding and open this many X11 channels at once")
    parser.add_argument("--x11-send", choices=X11_SEND, default="nothing",
                        help="what each X11 channel of --x11-opens gets once confirmed")
    parser.add_argument("--hostile", choices=HOSTILE)
    return parser.parse_args()


def main():
    options = arguments()
    host_key = RsaKey.generate(options.host_bits)
    server_key = RsaKey.generate(options.server_bits)
    with open(os.path.join(options.folder, "host_key.pub"), "w") as file:
        file.write("%d %d %d\n" % (host_key.n.bit_length(), host_key.e, host_key.n))
    digest = hashlib.md5(n_bytes(host_key.n) + n_bytes(host_key.e)).hexdigest()
    log("fingerprint: " + ":".join(digest[i:i + 2] for i in range(0, 32, 2)))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(16)
    log("port=%d" % listener.getsockname()[1])
    while True:
        sock, _ = listener.accept()
        connection = Connection(sock, options, host_key, server_key)
        threading.Thread(target=connection.serve, daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass

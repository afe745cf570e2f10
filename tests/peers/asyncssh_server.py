#!/usr/bin/python3
"""An SSH2 server for the transport tests, on Python's asyncssh, with the legacy methods that
current OpenSSH servers no longer have. It makes an RSA and a DSA host key at start (their
public blobs, base64, go to FOLDER/host_rsa.pub and FOLDER/host_dsa.pub), offers exactly the
methods of its command line, accepts the "ssh-userauth" service and, unless a login is
scripted, lets nobody log in. Each group that group exchange sends is logged to stderr as
"gex group: N bits".

  asyncssh_server.py --folder DIR [--port N] --kex A,B --ciphers A,B --macs A,B
                     [--compression A,B] [--gex-max-bits N] [--gex-group-bits N]
                     [--rsa-bits N] [--dss-signature-extra N]
                     [--password USER:PASSWORD [--expire-password NEW [--change-prompt TEXT]]]
                     [--kbdint-prompt PROMPT ECHO ANSWER ...] [--kbdint-instruction TEXT]
                     [--kbdint-empty fail|repeat] [--banner TEXT] [--defaults]

--password lets USER in with PASSWORD; with --expire-password the server first asks for a new
password (PASSWD_CHANGEREQ with the change prompt, empty by default) and accepts only NEW, then
logs "password changed". Each --kbdint-prompt adds one prompt to a single keyboard-interactive
request (ECHO 0 or 1) that any user passes with all the answers. --banner is sent before the
first method reply. --defaults offers asyncssh's own method lists, signature algorithms and
group-exchange groups in place of those of the command line, with an Ed25519 host key before the
RSA one (written to FOLDER/host_ed25519.pub) as a server of today has.

Misbehaviours for the hostile-server tests: --gex-group-bits answers group exchange with one group
of exactly N bits whatever the client asked for (a built-in one, or below 1024 bits the largest
prime under 2^N); --rsa-bits sizes the RSA host key; --dss-signature-extra appends N bytes to
every DSS signature; --kbdint-empty makes keyboard-interactive ask questions without prompts,
followed by a failure ("fail") or by further empty questions for ever ("repeat"), logging
"empty kbdint request" for each.

Prints "port=N" once it listens on 127.0.0.1 (port 0: one the system picks).
"""
import argparse
import os
import sys
import warnings

# The cryptography package warns on import that Blowfish and CAST5 are deprecated: they are
# what this server is for.
warnings.filterwarnings("ignore", message=".*has been deprecated")

import asyncssh  # noqa: E402
from asyncssh import dsa, kex_dh  # noqa: E402
from asyncssh.packet import String  # noqa: E402

from asyncssh_common import announce_and_wait, run, write_public_key  # noqa: E402


def method_list(text):
    names = [name for name in text.split(",") if name]
    if not names:
        raise argparse.ArgumentTypeError("an empty method list")
    return names


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--kex", type=method_list, required=True)
    parser.add_argument("--ciphers", type=method_list, required=True)
    parser.add_argument("--macs", type=method_list, required=True)
    parser.add_argument("--compression", type=method_list, default=["none"])
    # Group exchange (RFC 4419) answers with the largest built-in group up to the client's
    # preferred size; keeping only the groups up to this size makes it answer with a small one.
    parser.add_argument("--gex-max-bits", type=int, default=0)
    parser.add_argument("--gex-group-bits", type=int, default=0)
    parser.add_argument("--rsa-bits", type=int, default=2048)
    parser.add_argument("--dss-signature-extra", type=int, default=0)
    parser.add_argument("--kbdint-empty", choices=("fail", "repeat"), default=None)
    parser.add_argument("--password", default="")
    parser.add_argument("--expire-password", default=None)
    parser.add_argument("--change-prompt", default="")
    parser.add_argument("--kbdint-prompt", nargs=3, action="append", default=[])
    parser.add_argument("--kbdint-instruction", default="")
    parser.add_argument("--banner", default="")
    parser.add_argument("--defaults", action="store_true")
    return parser.parse_args()


class ScriptedLogins(asyncssh.SSHServer):
    """The logins of the command line; every other attempt is refused."""

    def __init__(self, options):
        self.options = options
        self.conn = None
        self.user, _, self.secret = options.password.partition(":")
        self.changed = False

    def connection_made(self, conn):
        self.conn = conn

    def begin_auth(self, username):
        if self.options.banner:
            self.conn.send_auth_banner(self.options.banner)
        return True

    def password_auth_supported(self):
        return bool(self.options.password)

    def validate_password(self, username, password):
        if username != self.user or password != self.secret:
            return False
        if self.options.expire_password is not None and not self.changed:
            raise asyncssh.PasswordChangeRequired(self.options.change_prompt)
        return True

    def change_password(self, username, old_password, new_password):
        if username != self.user or old_password != self.secret:
            return False
        if new_password != self.options.expire_password:
            return False
        self.changed = True
        print("password changed", file=sys.stderr, flush=True)
        return True

    def kbdint_auth_supported(self):
        return bool(self.options.kbdint_prompt) or self.options.kbdint_empty is not None

    def get_kbdint_challenge(self, username, lang, submethods):
        if self.options.kbdint_empty is not None:
            return self.empty_challenge()
        prompts = [(prompt, echo == "1") for prompt, echo, _ in self.options.kbdint_prompt]
        return "", self.options.kbdint_instruction, "", prompts

    def validate_kbdint_response(self, username, responses):
        if self.options.kbdint_empty == "repeat":
            return self.empty_challenge()
        if self.options.kbdint_empty == "fail":
            return False
        return list(responses) == [answer for _, _, answer in self.options.kbdint_prompt]

    @staticmethod
    def empty_challenge():
        print("empty kbdint request", file=sys.stderr, flush=True)
        return "", "", "", []


def report_gex_groups():
    """Logs the size of each group that group exchange sends ("gex group: N bits")."""
    init_group = kex_dh._KexDHGex._init_group

    def logged(self, g, p):
        init_group(self, g, p)
        print("gex group: %d bits" % p.bit_length(), file=sys.stderr, flush=True)

    kex_dh._KexDHGex._init_group = logged


def largest_prime_below(limit):
    n = limit - 1
    while n > 2 and any(n % d == 0 for d in range(2, int(n**0.5) + 1)):
        n -= 1
    return n


def answer_with_group(bits):
    """Group exchange sends one group of this size, whatever the request said."""
    groups = [g for g in kex_dh._dh_gex_groups if g[0] == bits]
    if groups:
        _, g, p = groups[0]
    elif bits <= 32:
        g, p = 2, largest_prime_below(1 << bits)
    else:
        sys.exit("asyncssh_server.py: no group of %d bits" % bits)
    # Listed as size 0, the group is taken for any request's maximum.
    kex_dh._dh_gex_groups = ((0, g, p),)


def lengthen_dss_signatures(extra):
    sign = dsa._DSAKey.sign_ssh

    def longer(self, data, sig_algorithm):
        value = sign(self, data, sig_algorithm)
        # value is a string: uint32 length, then r || s.
        body = value[4:] + b"\0" * extra
        return String(body)

    dsa._DSAKey.sign_ssh = longer


async def serve(options):
    rsa_key = asyncssh.generate_private_key("ssh-rsa", key_size=options.rsa_bits)
    dsa_key = asyncssh.generate_private_key("ssh-dss")
    if options.dss_signature_extra:
        lengthen_dss_signatures(options.dss_signature_extra)
    if options.gex_group_bits:
        answer_with_group(options.gex_group_bits)
    write_public_key(rsa_key, os.path.join(options.folder, "host_rsa.pub"))
    write_public_key(dsa_key, os.path.join(options.folder, "host_dsa.pub"))
    if options.gex_max_bits and not options.defaults:
        groups = tuple(g for g in kex_dh._dh_gex_groups if g[0] <= options.gex_max_bits)
        if not groups:
            sys.exit("asyncssh_server.py: no built-in group of at most %d bits" % options.gex_max_bits)
        kex_dh._dh_gex_groups = groups
    report_gex_groups()
    if options.defaults:
        ed25519_key = asyncssh.generate_private_key("ssh-ed25519")
        write_public_key(ed25519_key, os.path.join(options.folder, "host_ed25519.pub"))
        methods = dict(server_host_keys=[ed25519_key, rsa_key])
    else:
        methods = dict(
            server_host_keys=[rsa_key, dsa_key],
            kex_algs=options.kex,
            encryption_algs=options.ciphers,
            mac_algs=options.macs,
            compression_algs=options.compression,
            # Only the SHA-1 signature names that the old host-key types define (RFC 4253 §6.6).
            signature_algs=["ssh-rsa", "ssh-dss"],
        )
    server = await asyncssh.create_server(
        lambda: ScriptedLogins(options),
        "127.0.0.1",
        options.port,
        **methods,
        password_auth=bool(options.password),
        kbdint_auth=bool(options.kbdint_prompt) or options.kbdint_empty is not None,
        public_key_auth=False,
        login_timeout=60,
    )
    await announce_and_wait(server)


def main():
    run(serve, arguments())


if __name__ == "__main__":
    main()

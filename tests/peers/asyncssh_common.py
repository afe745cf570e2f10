"""What the asyncssh-based test servers share: publishing a host key for the tests, announcing
the listening port, and running the server with asyncssh's log on stderr (the peer's log)."""
import asyncio
import logging
import os
import sys

import asyncssh


def write_public_key(key, path):
    # The "ssh-rsa AAAA... comment" line: the second field is the blob.
    blob = key.export_public_key("openssh").split()[1]
    with open(path, "wb") as file:
        file.write(blob + b"\n")


async def announce_and_wait(server):
    """Prints "port=N" for peer_lib.sh and serves until the server is closed."""
    port = server.sockets[0].getsockname()[1]
    print("port=%d" % port, flush=True)
    await server.wait_closed()


def run(serve, options):
    logging.basicConfig(level=logging.INFO, stream=sys.stderr)
    asyncssh.set_log_level(logging.INFO)
    try:
        asyncio.run(serve(options))
    except KeyboardInterrupt:
        pass


class PasswordLogin(asyncssh.SSHServer):
    """Logs in the one USER:PASSWORD pair; sessions come from make_session()."""

    def __init__(self, password, make_session):
        self.user, _, self.secret = password.partition(":")
        self.make_session = make_session

    def session_requested(self):
        return self.make_session()

    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return username == self.user and password == self.secret


async def serve_password_logins(options, make_session, window=None):
    """Serves on 127.0.0.1:options.port with a fresh RSA host key (its blob in
    options.folder/host_rsa.pub), one fixed set of methods and password logins only; window,
    when given, is the receive window of every channel."""
    rsa_key = asyncssh.generate_private_key("ssh-rsa", key_size=2048)
    write_public_key(rsa_key, os.path.join(options.folder, "host_rsa.pub"))
    server = await asyncssh.create_server(
        lambda: PasswordLogin(options.password, make_session),
        "127.0.0.1",
        options.port,
        server_host_keys=[rsa_key],
        kex_algs=["diffie-hellman-group14-sha1"],
        encryption_algs=["aes128-ctr"],
        mac_algs=["hmac-sha1"],
        compression_algs=["none"],
        signature_algs=["ssh-rsa"],
        password_auth=True,
        kbdint_auth=False,
        public_key_auth=False,
        # Input goes to the session as it comes, not line by line.
        line_editor=False,
        login_timeout=60,
        **({"window": window} if window is not None else {}),
    )
    await announce_and_wait(server)

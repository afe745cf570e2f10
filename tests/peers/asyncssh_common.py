"""What the asyncssh-based test servers share: publishing a host key for the tests, announcing
the listening port, and running the server with asyncssh's log on stderr (the peer's log)."""
import asyncio
import logging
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

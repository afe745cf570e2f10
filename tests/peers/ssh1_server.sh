#!/usr/bin/env bash
# The SSH-1 server fixture (ssh1_server.py) on a free loopback port, with host and server keys
# made at start.
#   ssh1_server.sh start DIR OWNER_PID [ssh1_server.py options]
#                  prints port=, pid=, host_key= ("bits e n") and fingerprint= (the MD5 one)
#   ssh1_server.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"
shift 3 2>/dev/null || shift $#
extra=("$@")
server="$(cd "$(dirname "$0")" && pwd)/ssh1_server.py"

configure() {
    rm -f "$peer_dir/host_key.pub"
    peer_cmd=(/usr/bin/python3 -W ignore "$server" --folder "$peer_dir" --port "$1" "${extra[@]}")
}

case "$peer_command" in
    start)
        /usr/bin/python3 -c 'from cryptography.hazmat.primitives.ciphers import Cipher' 2>/dev/null ||
            { echo "ssh1_server.sh: python3-cryptography (with its legacy ciphers) is missing" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        echo "host_key=$(cat "$peer_dir/host_key.pub")"
        echo "fingerprint=$(sed -n 's/^fingerprint: //p' "$peer_dir/peer.log" | tail -1)"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

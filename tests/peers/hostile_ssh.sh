#!/usr/bin/env bash
# An SSH2 server whose session channel misbehaves in one chosen way (hostile_ssh_server.py on
# Python's asyncssh), on a free loopback port, with an RSA host key made at start.
#   hostile_ssh.sh start DIR OWNER_PID --password USER:PASSWORD --behaviour NAME [...]
#                                                     prints port=, pid= and rsa_key=
#   hostile_ssh.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"
shift 3 2>/dev/null || shift $#
extra=("$@")
server="$(cd "$(dirname "$0")" && pwd)/${HOSTILE_SERVER:-hostile_ssh_server.py}"

configure() {
    rm -f "$peer_dir/host_rsa.pub"
    peer_cmd=(/usr/bin/python3 -W ignore "$server" --folder "$peer_dir" --port "$1" "${extra[@]}")
}

case "$peer_command" in
    start)
        peer_require_asyncssh
        peer_start "$peer_dir" "$peer_owner" configure
        echo "rsa_key=$(cat "$peer_dir/host_rsa.pub")"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

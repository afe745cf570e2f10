#!/usr/bin/env bash
# A TCP echo server (echo_server.py) on a free loopback port: every connection gets back what it
# sends.
#   echo_server.sh start DIR OWNER_PID   prints port= and pid=
#   echo_server.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

configure() {
    peer_cmd=(python3 "$(dirname "$0")/echo_server.py" "$1")
}

case "$peer_command" in
    start)
        command -v python3 >/dev/null || { echo "echo_server.sh: python3 is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

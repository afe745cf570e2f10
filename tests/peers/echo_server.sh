#!/usr/bin/env bash
# socat as a TCP echo server on a free loopback port: every connection gets back what it sends.
#   socat_echo.sh start DIR OWNER_PID   prints port= and pid=
#   socat_echo.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

configure() {
    peer_cmd=(socat "TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr,fork" PIPE)
}

case "$peer_command" in
    start)
        command -v socat >/dev/null || { echo "socat_echo.sh: socat is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

#!/usr/bin/env bash
# Xvfb, the virtual X server, listening on TCP only: display N on the free loopback port 6000 + N,
# 800x600 pixels, without access control beyond the local host.
#   xvfb.sh start DIR OWNER_PID   prints port= and pid= (the display number is port - 6000)
#   xvfb.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

configure() {
    peer_cmd=(Xvfb ":$(($1 - 6000))" -listen tcp -nolisten unix -screen 0 800x600x24 -nolock)
}

case "$peer_command" in
    start)
        command -v Xvfb >/dev/null || { echo "xvfb.sh: xvfb is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

#!/usr/bin/env bash
# The scripted Hayes modem of hayes_modem.py on a pseudo-terminal, driven over a loopback port.
#   hayes_modem.sh start DIR OWNER_PID   prints port=, pid= and device= (the modem's serial device)
#   hayes_modem.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

configure() {
    peer_cmd=(python3 "$(dirname "$0")/hayes_modem.py" "$1" "$peer_dir/modem")
}

case "$peer_command" in
    start)
        command -v python3 >/dev/null || { echo "hayes_modem.sh: python3 is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        echo "device=$peer_dir/modem"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

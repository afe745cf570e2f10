#!/usr/bin/env bash
# socat as a TCP sink on a free loopback port: the bytes of the first connection are written to
# DIR/received; socat ends when that connection closes.
#   socat_sink.sh start DIR OWNER_PID   prints port=, pid= and file=
#   socat_sink.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

configure() {
    peer_cmd=(socat -u "TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr" "OPEN:$peer_dir/received,creat,trunc")
}

case "$peer_command" in
    start)
        command -v socat >/dev/null || { echo "socat_sink.sh: socat is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        echo "file=$peer_dir/received"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

#!/usr/bin/env bash
# Python's http.server on a free loopback port, serving the peer's folder (files the test puts
# there: the folder is printed as dir=).
#   http_server.sh start DIR OWNER_PID   prints port=, pid= and dir=
#   http_server.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

configure() {
    mkdir -p "$peer_dir/www"
    peer_cmd=(python3 -m http.server "$1" --bind 127.0.0.1 --directory "$peer_dir/www")
}

case "$peer_command" in
    start)
        command -v python3 >/dev/null || { echo "http_server.sh: python3 is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        echo "dir=$peer_dir/www"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

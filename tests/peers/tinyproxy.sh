#!/usr/bin/env bash
# tinyproxy as an HTTP proxy (CONNECT) on a free loopback port, with a configuration of its own.
#   tinyproxy.sh start DIR OWNER_PID   prints port= and pid=
#   tinyproxy.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

configure() {
    # No ConnectPort line: CONNECT may reach every port.
    cat >"$peer_dir/tinyproxy.conf" <<CONF
Port $1
Listen 127.0.0.1
Timeout 60
MaxClients 16
Allow 127.0.0.1
LogFile "$peer_dir/tinyproxy.log"
LogLevel Info
DisableViaHeader Yes
CONF
    peer_cmd=(tinyproxy -d -c "$peer_dir/tinyproxy.conf")
}

case "$peer_command" in
    start)
        command -v tinyproxy >/dev/null || { echo "tinyproxy.sh: tinyproxy is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

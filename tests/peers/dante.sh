#!/usr/bin/env bash
# dante-server as a SOCKS proxy on a free loopback port, with a configuration of its own.
#   dante.sh start DIR OWNER_PID [none|username]   prints port= and pid=
#     none      SOCKS 4, 4a and 5 without authentication (the default)
#     username  SOCKS 5 with user name and password only (RFC 1929), checked against the
#               system's accounts: the test account of test_account.sh
#   dante.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"
method=${4:-none}
case "$method" in
    none | username) ;;
    *) echo "dante.sh: unknown method $method" >&2; exit 2 ;;
esac

configure() {
    cat >"$peer_dir/danted.conf" <<CONF
logoutput: $peer_dir/danted.log
internal: 127.0.0.1 port = $1
external: 127.0.0.1
clientmethod: none
socksmethod: $method
user.privileged: root
user.unprivileged: nobody
client pass {
    from: 127.0.0.0/8 to: 0.0.0.0/0
}
socks pass {
    from: 127.0.0.0/8 to: 127.0.0.0/8
    command: connect
    protocol: tcp
}
CONF
    peer_cmd=(danted -f "$peer_dir/danted.conf" -p "$peer_dir/danted.pid")
}

case "$peer_command" in
    start)
        command -v danted >/dev/null || { echo "dante.sh: danted is not installed" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

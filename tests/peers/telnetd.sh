#!/usr/bin/env bash
# Debian's telnetd (inetutils-telnetd) on a free loopback port: socat accepts each connection
# and runs telnetd on the connected socket itself (nofork), as inetd would; telnetd logs users
# in with /bin/login. The test account of test_account.sh logs in with its password.
#   telnetd.sh start DIR OWNER_PID   prints port= and pid=
#   telnetd.sh stop DIR
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"

telnetd=/usr/sbin/telnetd

configure() {
    peer_cmd=(socat "TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr,fork" "EXEC:$telnetd -h,nofork")
}

case "$peer_command" in
    start)
        command -v socat >/dev/null || { echo "telnetd.sh: socat is not installed" >&2; exit 1; }
        [ -x "$telnetd" ] || { echo "telnetd.sh: $telnetd is missing (package inetutils-telnetd)" >&2; exit 1; }
        [ "$(id -u)" -eq 0 ] || { echo "telnetd.sh: telnetd logs users in and needs root" >&2; exit 1; }
        peer_start "$peer_dir" "$peer_owner" configure
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

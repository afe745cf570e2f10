#!/usr/bin/env bash
# Dropbear's SSH server with its built-in method lists, RSA and Ed25519 host keys made at start,
# on a free loopback port. Runs as root: it checks passwords of the test account itself. Its
# login records go to mounts of its own where it can have them (peer_private_mounts).
#   dropbear.sh start DIR OWNER_PID [option ...]   prints port=, pid= and rsa_key=
#   dropbear.sh stop DIR
# Options after OWNER_PID go to dropbear as they are.
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"
shift 3 2>/dev/null || shift $#
extra=("$@")

configure() {
    peer_cmd=(/usr/sbin/dropbear -F -E -p "127.0.0.1:$1" -P "$peer_dir/dropbear.pid"
        -r "$peer_dir/host_ed25519_key" -r "$peer_dir/host_rsa_key" "${extra[@]}")
    peer_private_mounts || true
}

case "$peer_command" in
    start)
        [ -x /usr/sbin/dropbear ] || { echo "dropbear.sh: dropbear-bin is not installed" >&2; exit 1; }
        for type in ed25519 rsa; do
            dropbearkey -t "$type" -f "$peer_dir/host_${type}_key" >/dev/null 2>&1
        done
        peer_start "$peer_dir" "$peer_owner" configure
        echo "rsa_key=$(dropbearkey -y -f "$peer_dir/host_rsa_key" | awk '$1 == "ssh-rsa" { print $2 }')"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

#!/usr/bin/env bash
# Python's asyncssh as an SSH2 server on a free loopback port (asyncssh_server.py) with RSA and
# DSA host keys made at start and the legacy methods current OpenSSH servers dropped: Blowfish,
# CAST-128 and RC4 ciphers, "zlib" compression, and group exchange answered with a 1024-bit group.
#   asyncssh.sh start DIR OWNER_PID [--option value ...]   prints port=, pid=, rsa_key= and dsa_key=
#   asyncssh.sh stop DIR
# Options after OWNER_PID go to asyncssh_server.py and replace the defaults of the same name.
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"
shift 3 2>/dev/null || shift $#
extra=("$@")
server="$(cd "$(dirname "$0")" && pwd)/asyncssh_server.py"

configure() {
    rm -f "$peer_dir/host_rsa.pub" "$peer_dir/host_dsa.pub"
    # argparse keeps the last value of an option, so the extra options override these.
    peer_cmd=(/usr/bin/python3 "$server" --folder "$peer_dir" --port "$1"
        --kex diffie-hellman-group1-sha1,diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1
        --ciphers blowfish-cbc,cast128-cbc,arcfour,arcfour128,arcfour256,aes128-cbc,aes128-ctr,3des-cbc
        --macs hmac-sha1,hmac-sha1-96,hmac-md5,hmac-md5-96
        --compression zlib,none
        --gex-max-bits 1024
        "${extra[@]}")
}

case "$peer_command" in
    start)
        peer_require_asyncssh
        peer_start "$peer_dir" "$peer_owner" configure
        echo "rsa_key=$(cat "$peer_dir/host_rsa.pub")"
        echo "dsa_key=$(cat "$peer_dir/host_dsa.pub")"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

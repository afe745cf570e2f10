#!/usr/bin/env bash
# OpenSSH's sshd on a free loopback port with host keys and a configuration of its own.
# By default the legacy key exchanges, host-key types, ciphers and MACs are enabled, and a small
# RekeyLimit makes the server re-key during a test. With --stock it runs as Debian installs it:
# the built-in algorithm lists untouched, RSA, ECDSA and Ed25519 host keys, and nothing set but
# the port, the host keys, password and public-key login and the log level.
#   sshd.sh start DIR OWNER_PID [--stock] [Key=Value ...]
#       prints port=, pid=, rsa_key= and (not --stock) dsa_key=
#   sshd.sh stop DIR
# Each Key=Value is passed to sshd as one -o option. Runs as root (sshd checks passwords of the
# test account itself, without PAM). DEBUG1 logs name the negotiated methods. sshd runs in a
# mount namespace of its own with /run and /var/log on fresh tmpfs mounts: its
# privilege-separation folder and the login records of its sessions (utmp, wtmp, lastlog) leave
# the machine's own files as they were. Where no private namespace can be had (a chroot whose
# root is no mount point), sshd runs in the machine's.
set -euo pipefail
. "$(dirname "$0")/peer_lib.sh"
peer_arguments "$@"
shift 3 2>/dev/null || shift $#
stock=
if [ "${1:-}" = --stock ]; then
    stock=1
    shift
fi
extra=("$@")
if [ -n "$stock" ]; then host_key_types=(rsa ecdsa ed25519); else host_key_types=(rsa dsa); fi

configure() {
    {
        echo "Port $1"
        echo "ListenAddress 127.0.0.1"
        for type in "${host_key_types[@]}"; do echo "HostKey $peer_dir/ssh_host_${type}_key"; done
        cat <<CONF
PidFile $peer_dir/sshd.pid
UsePAM no
StrictModes no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PermitRootLogin no
LogLevel DEBUG1
CONF
        [ -n "$stock" ] || cat <<CONF
KexAlgorithms +diffie-hellman-group1-sha1,diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1
HostKeyAlgorithms +ssh-rsa,ssh-dss
Ciphers +3des-cbc,aes128-cbc,aes192-cbc,aes256-cbc,aes128-ctr,aes192-ctr,aes256-ctr
MACs +hmac-sha1,hmac-sha1-96,hmac-md5,hmac-md5-96
RekeyLimit 64K
Compression no
CONF
    } >"$peer_dir/sshd_config"
    peer_cmd=(/usr/sbin/sshd -D -e -f "$peer_dir/sshd_config")
    peer_private_mounts "mkdir /run/sshd" || mkdir -p /run/sshd
    for option in "${extra[@]}"; do peer_cmd+=(-o "$option"); done
}

case "$peer_command" in
    start)
        [ -x /usr/sbin/sshd ] || { echo "sshd.sh: openssh-server is not installed" >&2; exit 1; }
        command -v ssh-keygen >/dev/null || { echo "sshd.sh: ssh-keygen is not installed" >&2; exit 1; }
        for type in "${host_key_types[@]}"; do
            bits=(); [ "$type" = rsa ] && [ -z "$stock" ] && bits=(-b 2048)
            ssh-keygen -q -t "$type" "${bits[@]}" -N '' -f "$peer_dir/ssh_host_${type}_key" >/dev/null
        done
        peer_start "$peer_dir" "$peer_owner" configure
        echo "rsa_key=$(cut -d' ' -f2 "$peer_dir/ssh_host_rsa_key.pub")"
        [ -n "$stock" ] || echo "dsa_key=$(cut -d' ' -f2 "$peer_dir/ssh_host_dsa_key.pub")"
        ;;
    stop) peer_stop "$peer_dir" ;;
esac

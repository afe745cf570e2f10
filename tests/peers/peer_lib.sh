# Shared by the peer scripts (sourced): free loopback ports, waiting until a peer listens,
# stopping it, and a watchdog that stops it when the test program that started it is gone.
#
# Every peer script takes:  start DIR OWNER_PID [options]   and   stop DIR
# "start" writes the peer's configuration and logs into DIR (a temporary folder of the caller),
# starts the peer in a session of its own, and prints "port=N" and "pid=N" once it listens.

# True when a TCP socket of this machine uses the port (any state, IPv4 or IPv6).
peer_port_in_use() {
    local hex
    hex=$(printf '%04X' "$1")
    awk -v p=":$hex" 'NR > 1 && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# True when a socket listening on the port belongs to a process of the session that $2 leads
# (the peer runs in a session of its own): another program that took the port between the free
# check and the peer's bind does not count.
peer_session_listens() {
    local hex inodes proc inode
    hex=$(printf '%04X' "$1")
    inodes=$(awk -v p=":$hex" 'NR > 1 && substr($2, length($2) - 4) == p && $4 == "0A" { print $10 }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null)
    [ -n "$inodes" ] || return 1
    # The processes of the session: a stat line's first field is the process, its fourth after
    # the command's closing parenthesis the session.
    for proc in $(cat /proc/[0-9]*/stat 2>/dev/null |
                      awk -v s="$2" '{ line = $0; sub(/^.*\) /, "", line); split(line, f, " ")
                                       if (f[4] == s) print $1 }'); do
        for inode in $inodes; do
            ls -l "/proc/$proc/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
        done
    done
    return 1
}

# A port in 20000-49999 that nothing uses at the moment.
peer_free_port() {
    local port
    for _ in $(seq 1 200); do
        port=$(( (RANDOM * 32768 + RANDOM) % 30000 + 20000 ))
        if ! peer_port_in_use "$port"; then
            echo "$port"
            return 0
        fi
    done
    echo "peer: no free port found" >&2
    return 1
}

# Waits up to 10 s until the peer listens on the port; false when it exits first.
peer_wait_listening() {
    local port=$1 pid=$2
    for _ in $(seq 1 200); do
        peer_alive "$pid" || return 1
        peer_session_listens "$port" "$pid" && return 0
        sleep 0.05
    done
    return 1
}

# True while the process runs (an exited one that its new parent has not reaped yet is gone).
peer_alive() {
    local state
    state=$(sed -n 's/^.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# Stops the process group of the peer recorded in DIR, and its watchdog.
peer_stop() {
    local dir=$1 pid
    if [ -f "$dir/watchdog.pid" ]; then
        kill "$(cat "$dir/watchdog.pid")" 2>/dev/null || true
        rm -f "$dir/watchdog.pid"
    fi
    [ -f "$dir/peer.pid" ] || return 0
    pid=$(cat "$dir/peer.pid")
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        peer_alive "$pid" || break
        sleep 0.05
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    rm -f "$dir/peer.pid"
}

# Starts the peer on a free port in a session of its own, retrying on another port when it does
# not come up (another program may have taken the port in between). $3 names a shell function
# that receives the port, writes the configuration for it and sets the array peer_cmd to the
# command that runs the peer in the foreground; the peer's output goes to DIR/peer.log.
peer_start() {
    local dir=$1 owner=$2 configure=$3 port pid
    for _ in 1 2 3 4 5; do
        port=$(peer_free_port) || return 1
        "$configure" "$port"
        setsid "${peer_cmd[@]}" >>"$dir/peer.log" 2>&1 </dev/null &
        pid=$!
        echo "$pid" >"$dir/peer.pid"
        if peer_wait_listening "$port" "$pid"; then
            # Stops the peer once the test program that started it has ended, however it ended:
            # in a session of its own, so that a kill of the program's process group (a test
            # runner's time-out) does not take the watchdog with it and leave the peer running.
            setsid bash -c "$(declare -f peer_alive)"'
                while peer_alive "$1" && peer_alive "$2"; do sleep 1; done
                kill -TERM -- "-$2" 2>/dev/null || true' watchdog "$owner" "$pid" >/dev/null 2>&1 </dev/null &
            echo $! >"$dir/watchdog.pid"
            echo "port=$port"
            echo "pid=$pid"
            return 0
        fi
        peer_stop "$dir"
    done
    echo "peer: ${peer_cmd[0]} did not start; its log:" >&2
    cat "$dir/peer.log" >&2 || true
    return 1
}

# Puts the command of peer_cmd in a mount namespace of its own with /run and /var/log on fresh
# tmpfs mounts, so that the login records a server writes for its sessions (utmp, wtmp, lastlog)
# leave the machine's own files as they were; $1, when given, is a shell command run there after
# the mounts. False, with peer_cmd as it was, where no private namespace can be had (a chroot
# whose root is no mount point).
peer_private_mounts() {
    unshare --mount --propagation private true 2>/dev/null || return 1
    peer_cmd=(unshare --mount --propagation private sh -c
              "mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs /run && ${1:+$1 && }mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs /var/log && exec \"\$@\""
              peer "${peer_cmd[@]}")
}

# Fails with a clear message when Python's asyncssh, which the asyncssh-based peers run on, is
# missing.
peer_require_asyncssh() {
    /usr/bin/python3 -c 'import asyncssh' 2>/dev/null ||
        { echo "$(basename "$0"): python3-asyncssh is not installed" >&2; exit 1; }
}

# Checks the common arguments; sets peer_command, peer_dir and peer_owner.
peer_arguments() {
    peer_command=${1:-}
    peer_dir=${2:-}
    peer_owner=${3:-}
    case "$peer_command" in
        start) [ -d "$peer_dir" ] && [ -n "$peer_owner" ] || { echo "usage: $0 start DIR OWNER_PID [options]" >&2; exit 2; } ;;
        stop) [ -d "$peer_dir" ] || { echo "usage: $0 stop DIR" >&2; exit 2; } ;;
        *) echo "usage: $0 start DIR OWNER_PID [options] | stop DIR" >&2; exit 2 ;;
    esac
}

#!/usr/bin/env bash
# Makes the terminal's reference pictures: the terminal program on the SDL display under a
# virtual X server, logged in to a local sshd with the test account's password typed into its
# prompt. ssh_session.png shows the shell prompt and the output of ls, vim.png vim on a short
# file after moving with the arrows, tmux_split.png tmux with two panes, clear_after_seq.png the
# screen after `seq 1 60; clear`. Driven with xdotool as a user would drive it.
#   resources/screenshots/make_terminal_screenshots.sh [build folder]   (needs root for the test account)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
program=${1:-$top/build/release}/programs/Pelicanterm.mobile
[[ -x "$program" ]] || { echo "make_terminal_screenshots: $program was not built" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$top/tests/peers/sshd.sh" stop "$work/sshd" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

eval "$("$top/tests/peers/test_account.sh" | sed 's/^/account_/')"
mkdir -p "$work/sshd" "$work/root"
port=$("$top/tests/peers/sshd.sh" start "$work/sshd" $$ | sed -n 's/^port=//p')
[[ -n "$port" ]] || { echo "make_terminal_screenshots: sshd did not start" >&2; exit 1; }
# Something to list in the account's home.
su -s /bin/sh "$account_user" -c 'cd && mkdir -p projects notes && touch README.txt todo.md'

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

PELICANTERM_ROOT="$work/root" PELICANTERM_DISPLAY=sdl PELICANTERM_SCALE=2 \
    "$program" "ssh://$account_user@127.0.0.1:$port" >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Pelicanterm\.mobile$' | head -1)
[[ -n "$window" ]] || { echo "make_terminal_screenshots: the program's window did not show" >&2; exit 1; }
click() { xdotool mousemove --sync --window "$window" "$1" "$2" click 1; }
sleep 3
click 120 613  # quick connect, filled in from the address: its "Connect" soft key
sleep 3
click 120 613  # the host-key question's "Yes" soft key: keep the new host's key
sleep 2
xdotool type --delay 40 "$account_password"
xdotool key Return
sleep 3
xdotool type --delay 40 "ls -F"
xdotool key Return
sleep 2
shot() {
    import -window "$window" "$here/$1.png"
    echo "make_terminal_screenshots: wrote $here/$1.png"
}
shot ssh_session

printf 'first line\nsecond line\nthird line\n' >"$work/text"
chmod 0777 "$work"
chmod 0666 "$work/text"
xdotool type --delay 40 "vim -u NONE -N $work/text"
xdotool key Return
sleep 2
xdotool key --delay 100 Down Down Right Right Right Right Right Right
sleep 1
shot vim
xdotool type --delay 40 ":q!"
xdotool key Return
sleep 1

xdotool type --delay 40 "tmux -f /dev/null new-session"
xdotool key Return
sleep 2
xdotool key ctrl+b quotedbl
sleep 1
xdotool type --delay 40 "echo lower pane"
xdotool key Return
xdotool key ctrl+b Up
sleep 1
xdotool type --delay 40 "echo upper pane"
xdotool key Return
sleep 1
shot tmux_split
xdotool type --delay 40 "tmux kill-server"
xdotool key Return
sleep 2

xdotool type --delay 40 "seq 1 60; clear"
xdotool key Return
sleep 2
shot clear_after_seq

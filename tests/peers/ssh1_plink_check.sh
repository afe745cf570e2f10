#!/usr/bin/env bash
# Checks the SSH-1 server fixture against a real SSH-1 client, PuTTY's plink -1: password, RSA
# key and TIS logins running a command, each cipher, compression, a pseudo-terminal, and local
# and remote forwards. A fixture that drifts from the protocol fails here before any test of
# ours trusts it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
command -v plink >/dev/null && command -v puttygen >/dev/null ||
    { echo "ssh1_plink_check.sh: putty-tools (plink, puttygen) is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap '"$here/ssh1_server.sh" stop "$work" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export HOME="$work"

# plink's defaults: TIS logins on, and every SSH-1 cipher above its warning threshold.
mkdir -p "$HOME/.putty/sessions"
printf '%s\n' AuthTIS=1 Cipher=blowfish,des,3des,aes,chacha20,aesgcm,arcfour,WARN \
    >"$HOME/.putty/sessions/Default%20Settings"

puttygen -t rsa1 -b 1024 -C "check key" -o "$work/id" --new-passphrase /dev/null -q 2>/dev/null
puttygen "$work/id" -O public -o "$work/id.pub"
failures=0

# report NAME PASSED FAILURE_TEXT: one line for the case, the logs when it failed; the fixture
# stops.
report() {
    if [ "$2" = 1 ]; then
        echo "ok: $1"
    else
        echo "FAILED: $1: $3" >&2
        cat "$work/$1/client.log" "$work/$1/peer.log" >&2
        failures=$((failures + 1))
    fi
    "$here/ssh1_server.sh" stop "$work/$1"
}

# [input=TEXT] [logged=LINE] run NAME EXPECTED [fixture options] -- [plink options]
# passes when plink prints EXPECTED and the fixture's log holds LINE (default: a login).
run() {
    local name=$1 expected=$2 fixture=() client=() out port fingerprint
    shift 2
    while [ "$1" != -- ]; do fixture+=("$1"); shift; done
    shift
    client=("$@")
    mkdir -p "$work/$name"
    out=$("$here/ssh1_server.sh" start "$work/$name" $$ "${fixture[@]}")
    port=$(sed -n 's/^port=//p' <<<"$out")
    fingerprint=$(sed -n 's/^fingerprint=//p' <<<"$out")
    # $input on standard input answers a TIS challenge.
    got=$(printf '%s' "${input:-}" | timeout 30 plink -1 -hostkey "$fingerprint" -P "$port" -l tester "${client[@]}" \
        127.0.0.1 "echo fixture-\$((40 + 2))" 2>"$work/$name/client.log" | tr -d '\r') || true
    local passed=0
    [ "$got" = "$expected" ] && grep -qF -- "${logged:-authenticated}" "$work/$name/peer.log" && passed=1
    report "$name" "$passed" "got '$got', expected '$expected' and the line '${logged:-authenticated}'"
}

run password fixture-42 --password tester:secret -- -pw secret
logged="auth: password refused" run wrong-password "" --password tester:secret -- -pw wrong
run rsa-key fixture-42 --rsa-user "tester:$work/id.pub" -- -i "$work/id"
input=$'4711\n' run tis fixture-42 --tis tester:4711 --
logged="compression: 6" run blowfish-compressed fixture-42 --password tester:secret --ciphers blowfish -- -pw secret -C
logged="pty: xterm 24 80" run des-terminal fixture-42 --password tester:secret --ciphers des -- -pw secret -t

# The hostile cases must be refused by the real client too, so they break the protocol as meant.
for hostile in long-length short-length bad-crc short-public-key even-modulus; do
    logged="$hostile" run "hostile-$hostile" "" --password tester:secret --hostile "$hostile" -- -pw secret
done

# Forwards: plink's local (-L) and remote (-R) forwards carry a line to a socat echo server
# while its command runs.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
echo_port=$(free_port)
socat "TCP-LISTEN:$echo_port,bind=127.0.0.1,reuseaddr,fork" EXEC:cat &
echo_pid=$!
trap 'kill "$echo_pid" 2>/dev/null || true; "$here/ssh1_server.sh" stop "$work" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
forward() {
    local name=$1 direction=$2 out port fingerprint listen got
    listen=$(free_port)
    mkdir -p "$work/$name"
    out=$("$here/ssh1_server.sh" start "$work/$name" $$ --password tester:secret --remote-forwards)
    port=$(sed -n 's/^port=//p' <<<"$out")
    fingerprint=$(sed -n 's/^fingerprint=//p' <<<"$out")
    timeout 30 plink -1 -batch -hostkey "$fingerprint" -P "$port" -l tester -pw secret -N \
        "$direction" "$listen:127.0.0.1:$echo_port" 127.0.0.1 >"$work/$name/client.log" 2>&1 &
    local client=$!
    got=""
    for _ in $(seq 50); do
        got=$(echo "through $name" | timeout 5 socat -t 2 - "TCP:127.0.0.1:$listen" 2>/dev/null) && [ -n "$got" ] && break
        sleep 0.2
    done
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    local passed=0
    [ "$got" = "through $name" ] && passed=1
    report "$name" "$passed" "got '$got'"
}
forward local-forward -L
forward remote-forward -R

[ "$failures" = 0 ] || exit 1

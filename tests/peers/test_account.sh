#!/usr/bin/env bash
# The one system account that the peers log in to (telnetd, sshd with passwords, dante with
# user names). Creates it when missing and (re)sets its password; safe to run again and from
# several test programs at once. Prints "user=..." and "password=...". Needs root.
set -euo pipefail
user=pelicantest
password='Pelican-Test-2718'

if [ "$(id -u)" -ne 0 ]; then
    echo "test_account.sh: creating the test account $user needs root" >&2
    exit 1
fi
exec 9>/run/lock/pelican-test-account.lock 2>/dev/null || exec 9>/tmp/pelican-test-account.lock
flock 9
if ! id "$user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$user" ||
        { echo "test_account.sh: useradd failed for $user" >&2; exit 1; }
fi
echo "$user:$password" | chpasswd || { echo "test_account.sh: chpasswd failed for $user" >&2; exit 1; }
echo "user=$user"
echo "password=$password"

#!/usr/bin/env bash
# An SSH2 server whose "sftp" subsystem misbehaves by folder (hostile_sftp_server.py on Python's
# asyncssh), started as hostile_ssh.sh starts its server.
#   hostile_sftp.sh start DIR OWNER_PID --password USER:PASSWORD [--version N] [--delay S]
#                                                     prints port=, pid= and rsa_key=
#   hostile_sftp.sh stop DIR
HOSTILE_SERVER=hostile_sftp_server.py exec "$(dirname "$0")/hostile_ssh.sh" "$@"

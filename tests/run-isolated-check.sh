#!/bin/bash
# tests/run-isolated must give every test a session bus and keyring of its own, whatever
# session the caller has, and leave no keyring daemon behind.
set -u
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "run-isolated: $*" >&2; exit 1; }
outer="unix:path=/nonexistent/the-users-own-bus"
probe='
    [ "$DBUS_SESSION_BUS_ADDRESS" != "'"$outer"'" ] || { echo "the caller'\''s bus"; exit 1; }
    case "$HOME" in "'"$HOME"'") echo "the caller'\''s home"; exit 1 ;; esac
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets \
        | sed -n "s/.*uint32 //p" > "$1"
    printf "s3cret" | secret-tool store --label=probe service probe account probe || { echo "no keyring"; exit 1; }
    [ "$(secret-tool lookup service probe account probe)" = "s3cret" ] || { echo "keyring unreadable"; exit 1; }
'
pidfile=$(mktemp)
trap 'rm -f "$pidfile"' EXIT
DBUS_SESSION_BUS_ADDRESS=$outer "$here/run-isolated" bash -c "$probe" probe "$pidfile" 2>/dev/null \
    || fail "the test did not get a private session with an unlocked keyring"
keyring=$(cat "$pidfile")
[ -n "$keyring" ] || fail "no keyring daemon on the private bus"
for _ in $(seq 1 50); do
    [ -d "/proc/$keyring" ] && [ "$(cut -d' ' -f3 "/proc/$keyring/stat" 2>/dev/null)" != Z ] || exit 0
    sleep 0.1
done
fail "the keyring daemon $keyring outlived the test"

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
installed=$(mktemp -d)
trap 'rm -f "$pidfile"; rm -rf "$installed"' EXIT
DBUS_SESSION_BUS_ADDRESS=$outer "$here/run-isolated" bash -c "$probe" probe "$pidfile" 2>/dev/null \
    || fail "the test did not get a private session with an unlocked keyring"
# An Ormelind installed on the machine is never started by a test's bus.
mkdir -p "$installed/dbus-1/services"
printf '[D-BUS Service]\nName=com.calnivo.Ormelind\nExec=/bin/touch %s/started\n' "$installed" \
    > "$installed/dbus-1/services/com.calnivo.Ormelind.service"
XDG_DATA_DIRS="$installed:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" "$here/run-isolated" \
    dbus-send --session --print-reply --dest=com.calnivo.Ormelind / org.freedesktop.DBus.Peer.Ping \
    >/dev/null 2>&1
[ ! -e "$installed/started" ] || fail "the test's bus started an installed Ormelind"

keyring=$(cat "$pidfile")
[ -n "$keyring" ] || fail "no keyring daemon on the private bus"
for _ in $(seq 1 50); do
    [ -d "/proc/$keyring" ] && [ "$(cut -d' ' -f3 "/proc/$keyring/stat" 2>/dev/null)" != Z ] || exit 0
    sleep 0.1
done
fail "the keyring daemon $keyring outlived the test"


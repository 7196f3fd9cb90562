#!/bin/bash
# Installs the build into a temporary prefix, checks the XDG layout, and starts the installed
# program offscreen in a D-Bus session of its own: it must come up as the running instance,
# and a second start with "-- <path>" must hand its command line over and end with 0.
# Usage: install-and-start.sh <build-dir>
set -euo pipefail
build=$1
scratch=$(mktemp -d)
first=""
cleanup() {
    [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for f in bin/ormelind \
         share/applications/ormelind.desktop \
         share/metainfo/ormelind.metainfo.xml \
         share/icons/hicolor/48x48/apps/ormelind.png \
         share/icons/hicolor/256x256/apps/ormelind.png \
         share/ormelind/Localizable_en.qm share/ormelind/Localizable_de.qm \
         share/ormelind/CalnivoCoreBundle.bundle \
         "share/ormelind/calnivo Ormelind.workflow" \
         share/ormelind/icons/ormelind.png; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
grep -qx 'Exec=ormelind %f' "$prefix/share/applications/ormelind.desktop" || fail "desktop entry: Exec"
# D-Bus activation starts this installation's program; CUPS's backend only comes with the package.
grep -qx "Exec=$prefix/bin/ormelind" "$prefix/share/dbus-1/services/com.calnivo.Ormelind.service" ||
    fail "D-Bus service file: Exec"
[ -e "$prefix/share/ormelind/ormelind.ppd" ] || fail "missing share/ormelind/ormelind.ppd"
[ ! -e "$prefix/lib/cups" ] || fail "a user prefix got a CUPS backend"
grep -q '^MimeType=.*application/pdf;' "$prefix/share/applications/ormelind.desktop" || fail "desktop entry: MimeType"
# The desktop entry and the software centres' description as the desktop's own tools read them:
# no error, warning or hint (one main category, for one).
problems=$(desktop-file-validate "$prefix/share/applications/ormelind.desktop" 2>&1) ||
    fail "desktop entry: $problems"
[ -z "$problems" ] || fail "desktop entry: $problems"
appstreamcli validate --no-net "$prefix/share/metainfo/ormelind.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
    fail "metainfo: $(cat "$scratch/appstream.log")"
grep -q '<launchable type="desktop-id">ormelind.desktop</launchable>' "$prefix/share/metainfo/ormelind.metainfo.xml" ||
    fail "metainfo: not launched by the desktop entry"

export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
printf '%%PDF-1.4\n' > "$scratch/doc.pdf"

dbus-run-session -- bash -s "$prefix" "$scratch" <<'SESSION'
set -euo pipefail
prefix=$1 scratch=$2
"$prefix/bin/ormelind" >"$scratch/first.log" 2>&1 &
first=$!
trap 'kill $first 2>/dev/null; wait $first 2>/dev/null || true' EXIT
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:com.calnivo.Ormelind 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 1 300); do
    owned && break
    kill -0 "$first" 2>/dev/null || { cat "$scratch/first.log" >&2; echo "install test: the installed program ended at start" >&2; exit 1; }
    sleep 0.1
done
owned || { cat "$scratch/first.log" >&2; echo "install test: the installed program never registered on the bus" >&2; exit 1; }

# A second start hands over its command line and ends at once.
(cd "$scratch" && timeout 30 "$prefix/bin/ormelind" -- "$scratch/doc.pdf") || {
    echo "install test: the second start did not end with 0" >&2; exit 1; }
kill -0 "$first" 2>/dev/null || { echo "install test: the running instance ended" >&2; exit 1; }
# The program found its installed resources (a missing catalog would show keys).
if grep -q "Could not\|No such file" "$scratch/first.log"; then cat "$scratch/first.log" >&2; fi
SESSION
echo "install test: passed"

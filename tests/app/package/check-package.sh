#!/bin/bash
# Makes the Debian package of the build in a temporary folder and checks what it holds.
# Usage: check-package.sh <build-dir> <cpack>
set -euo pipefail
build=$1
cpack=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

"$cpack" -G DEB -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$scratch"/ormelind_*.deb)
[ "${#debs[@]}" -eq 1 ] || fail "expected one ormelind_*.deb, found: ${debs[*]:-none}"
deb=${debs[0]}

contents=$(dpkg-deb --contents "$deb")
# "mode owner/group size date time path"
entry() {
    awk -v path="./$1" '{ p = $6; for (i = 7; i <= NF; i++) p = p " " $i } p == path { print $1, $2 }' <<<"$contents"
}
expect() {
    local path=$1 wanted=$2 got
    got=$(entry "$path")
    [ "$got" = "$wanted" ] || fail "$path: '${got:-missing}', expected '$wanted'"
}
expect usr/bin/ormelind "-rwxr-xr-x root/root"
# CUPS runs a root-owned backend of mode 0700 as root (and only such a one).
expect usr/lib/cups/backend/ormelind "-rwx------ root/root"
expect usr/share/dbus-1/services/com.calnivo.Ormelind.service "-rw-r--r-- root/root"
expect usr/share/applications/ormelind.desktop "-rw-r--r-- root/root"
expect usr/share/metainfo/ormelind.metainfo.xml "-rw-r--r-- root/root"
expect usr/share/icons/hicolor/256x256/apps/ormelind.png "-rw-r--r-- root/root"
expect usr/share/ormelind/ormelind.ppd "-rw-r--r-- root/root"
expect usr/share/ormelind/Localizable_de.qm "-rw-r--r-- root/root"
expect "usr/share/ormelind/calnivo Ormelind.workflow/open-document" "-rwxr-xr-x root/root"
expect usr/share/ormelind/CalnivoCoreBundle.bundle/report.html "-rw-r--r-- root/root"
expect usr/lib/cups/filter/ormelind-pdf "-rwxr-xr-x root/root"
expect usr/share/ormelind/images/Success.png "-rw-r--r-- root/root"
expect usr/share/ormelind/images/attention.png "-rw-r--r-- root/root"
expect usr/share/doc/ormelind/copyright "-rw-r--r-- root/root"
expect usr/share/doc/ormelind/changelog.gz "-rw-r--r-- root/root"

# Nothing but root's, nothing writable by others, nothing of the build or the test tools.
awk '$2 != "root/root" { print "not root'"'"'s: " $0 }' <<<"$contents" | grep . && fail "files not owned by root"
awk 'substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w" { print }' <<<"$contents" | grep . &&
    fail "files writable by group or others"
grep -E 'fax-service-sim|notification-sim|tst_|bench_|/home/|/work/' <<<"$contents" && fail "build or test files in the package"

# The service file names the installed program.
service=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/dbus-1/services/com.calnivo.Ormelind.service)
grep -qx 'Name=com.calnivo.Ormelind' <<<"$service" || fail "service file: Name: $service"
grep -qx 'Exec=/usr/bin/ormelind' <<<"$service" || fail "service file: Exec: $service"

# The dependencies are named: the libraries found, and CUPS's clients and D-Bus besides.
depends=$(dpkg-deb -f "$deb" Depends)
for package in cups-client dbus libqt6sql6-sqlite libqt6widgets6 libpoppler-qt6 libqpdf libsecret-1-0 libphonenumber; do
    grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = ormelind ] || fail "package name"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tvf -)
for script in postinst prerm; do
    grep -Eq "^-rwxr-xr-x .* \./$script\$" <<<"$control" || fail "no executable $script script: $control"
done
postinst=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./postinst)
grep -q 'lpadmin -p Ormelind -E -v ormelind:/ -P /usr/share/ormelind/ormelind.ppd' <<<"$postinst" ||
    fail "postinst adds no print queue"

# The description reads as written; pkexec, which asks for an administrator's rights, is there.
description=$(dpkg-deb -f "$deb" Description)
grep -q 'print queue named Ormelind, and documents show' <<<"$description" &&
    ! grep -q '[;"]' <<<"$description" || fail "description garbled: $description"
grep -q 'policykit-1' <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "pkexec not recommended"
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/ormelind/changelog.gz | gzip -dc)
grep -q '^ormelind (' <<<"$changelog" || fail "changelog: $changelog"

# The installed backend reads no test hook from its environment.
backend=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/lib/cups/backend/ormelind | strings)
grep -q 'ORMELIND_BACKEND_RUNTIME_ROOT' <<<"$backend" && fail "the installed backend has the runtime folder test hook"
echo "package test: passed ($(basename "$deb"))"

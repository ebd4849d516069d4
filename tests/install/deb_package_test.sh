#!/usr/bin/env bash
# Makes the .deb with CPack, has lintian check it (no error, no warning),
# installs it with apt as a user would (apt-get install ./file.deb pulls in
# its libraries), runs both programs as installed, and removes it, which must
# leave none of its files behind.
# Needs root and apt; skipped (exit 77) elsewhere, and where vesk-compare is
# installed already, which it leaves alone. Fails without lintian, which
# scripts/test.sh installs.
#   deb_package_test.sh BUILD_DIR MANUAL_FROM_BIN
# MANUAL_FROM_BIN: the folder the program looks in for its manual, relative
# to its own.
set -euo pipefail
build=$1
manual_from_bin=$2
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "skipped: needs root, apt-get and dpkg-shlibdeps (dpkg-dev)"
  exit 77
fi
if dpkg-query -W -f='${Status}' vesk-compare 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: vesk-compare is installed on this machine already; left as it is"
  exit 77
fi
if ! command -v lintian >/dev/null; then
  echo "FAILED: lintian is not installed (apt-get install lintian; scripts/test.sh installs it)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log") || {
  cat "$work/cpack.log" >&2
  exit 1
}
deb=$(ls "$work"/out/*.deb)
echo "made $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends" || { echo "FAILED: the package does not depend on Qt's widgets" >&2; exit 1; }

# Debian's checks of a package: every error and warning fails the test. No
# tag is overridden; the informational ones (the hardening flags Debian's own
# builds add, the .comment section) are shown but do not fail it. lintian
# warns that it runs as root, which this test must.
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || true
if ((lintian_status)); then
  echo "FAILED: lintian reports errors or warnings on the package (status $lintian_status)" >&2
  exit 1
fi
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' >"$work/files"

export DEBIAN_FRONTEND=noninteractive
# The package's files readable by apt's sandbox user.
chmod 755 "$work" "$work/out"
chmod 644 "$deb"
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  exit 1
}
status=0
/usr/bin/vesk --version || status=1
[ -x /usr/bin/VeskCompare ] || status=1
[ -f /usr/share/applications/org.veskcompare.VeskCompare.desktop ] || status=1
# The manual F1 shows, where the installed program looks for it.
manual=$(realpath -m "/usr/bin/$manual_from_bin/manual.md")
[ -s "$manual" ] || { echo "FAILED: the package has no manual at $manual" >&2; status=1; }
apt-get -o DPkg::Lock::Timeout=600 remove -y -qq vesk-compare >>"$work/apt.log" 2>&1 || status=1
while read -r file; do
  if [ -e "$file" ]; then
    echo "FAILED: $file is left after removing the package" >&2
    status=1
  fi
done <"$work/files"
((status == 0)) && echo "the package installs, runs and removes cleanly"
exit "$status"

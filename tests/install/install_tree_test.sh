#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, as a packager does, and checks
# the tree a desktop reads: both programs, the menu entry, the icon in every
# size, the metainfo, vesk's manual page and the shell completions. Each file
# is checked by the tool that reads it, where that tool is installed.
#   install_tree_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=/usr
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$work/install.log"
root=$dest$prefix
id=org.veskcompare.VeskCompare

for file in bin/vesk bin/VeskCompare; do
  [ -x "$root/$file" ] || fail "$file is not installed as an executable"
done
expected=(
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  share/man/man1/vesk.1
  share/bash-completion/completions/vesk
  share/zsh/vendor-completions/_vesk
  share/fish/vendor_completions.d/vesk.fish
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
done
for file in "${expected[@]}"; do
  [ -s "$root/$file" ] || fail "$file is missing"
done

# Every PNG is the size its folder says.
for png in "$root"/share/icons/hicolor/*x*/apps/$id.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
  height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
  [ "${width}x$height" = "$folder" ] || fail "$png is ${width}x$height"
done

# The version the build carries, the same everywhere.
version=$("$root/bin/vesk" --version)
[ -n "$version" ] || fail "vesk --version printed nothing"
grep -q "release version=\"$version\"" "$root/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
grep -q "Vesk Compare $version" "$root/share/man/man1/vesk.1" ||
  fail "the manual page does not carry version $version"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
  grep -q '^Categories=.*Development;' "$root/share/applications/$id.desktop" ||
    fail "the menu entry is not in Development"
  exec_line=$(sed -n 's/^Exec=//p' "$root/share/applications/$id.desktop")
  [ -x "$root/bin/${exec_line%% *}" ] || fail "the menu entry runs $exec_line, not installed"
else
  echo "desktop-file-validate is not installed: the menu entry is not validated"
fi
# Started from the menu, the windows begin in the folder last used, not in
# the home folder the menu starts programs in.
grep -qx 'Exec=VeskCompare --from-menu' "$root/share/applications/$id.desktop" ||
  fail "the menu entry does not pass --from-menu"

if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$root/share/metainfo/$id.metainfo.xml" ||
    appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate"
else
  echo "appstreamcli is not installed: the metainfo is not validated"
fi

if command -v man >/dev/null; then
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/vesk.1" 2>"$work/man.err")
  [ -s "$work/man.err" ] && fail "man reports: $(cat "$work/man.err")"
  for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$page" || fail "the manual page has no $section"
  done
  # Every flag vesk run knows is in the manual page.
  for flag in $("$root/bin/vesk" run --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$flag" <<<"$page" || fail "the manual page does not name $flag"
  done
else
  echo "man is not installed: the manual page is not rendered"
fi

bash -n "$root/share/bash-completion/completions/vesk" || fail "the bash completion does not parse"

if ((failures)); then
  echo "$failures problem(s) in the installed tree" >&2
  exit 1
fi
echo "installed tree: every check passed"

#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, as a packager does, and checks
# the tree a desktop reads: both programs, the menu entry, the icon in every
# size, the metainfo, both manual pages, the shell completions, the package's
# copyright file and changelog, and the user's manual where the program looks
# for it. Each file is checked by the tool that reads it, where that tool is
# installed.
#   install_tree_test.sh BUILD_DIR SOURCE_DIR MANUAL_FROM_BIN
# MANUAL_FROM_BIN: the folder the program looks in for its manual, relative
# to its own (as the build compiled it in).
set -euo pipefail
build=$1
source=$2
manual_from_bin=$3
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
  share/man/man1/vesk.1.gz
  share/man/man1/VeskCompare.1.gz
  share/doc/vesk-compare/copyright
  share/doc/vesk-compare/changelog.gz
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
for page in vesk VeskCompare; do
  zgrep -q "Vesk Compare $version" "$root/share/man/man1/$page.1.gz" ||
    fail "the manual page $page.1 does not carry version $version"
done
# The changelog's newest entry is this version's, of the day the metainfo
# gives its release.
changelog=$(zcat "$root/share/doc/vesk-compare/changelog.gz")
head -n 1 <<<"$changelog" | grep -q "^vesk-compare ($version) " ||
  fail "the changelog's newest entry is not version $version: $(head -n 1 <<<"$changelog")"
released=$(sed -n 's/.*release version="[^"]*" date="\([0-9-]*\)".*/\1/p' \
  "$root/share/metainfo/$id.metainfo.xml" | head -n 1)
entry_date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' <<<"$changelog" | head -n 1)
[ "$(date -u -d "$entry_date" +%F 2>/dev/null)" = "$released" ] ||
  fail "the changelog's newest entry is dated '$entry_date', the metainfo's release $released"
# Compressed as Debian asks: gzip's best, with neither name nor time kept.
for file in share/man/man1/vesk.1.gz share/man/man1/VeskCompare.1.gz \
  share/doc/vesk-compare/changelog.gz; do
  # The header's flags (byte 3: no name kept) and time (bytes 4-7: zero).
  header=$(od -An -tx1 -j3 -N5 "$root/$file" | tr -d ' \n')
  [ "$header" = 0000000000 ] || fail "$file keeps a name or a time in its gzip header"
  gzip -t "$root/$file" || fail "$file is not a whole gzip file"
done

# The copyright file in Debian's machine-readable format: LICENSE's
# copyright line and text, under the MIT licence.
copyright=$root/share/doc/vesk-compare/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file does not name its format"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not say 'Copyright: $holder'"
grep -q '^License: Expat$' "$copyright" || fail "the copyright file does not name the MIT (Expat) licence"
# The licence's own paragraph (the last, after a blank line), unindented, is
# LICENSE below its copyright line.
awk 'on { print; next } prev == "" && $0 == "License: Expat" { on = 1 } { prev = $0 }' \
  "$copyright" | sed 's/^ //; s/^\.$//' >"$work/licence"
sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '/./,$!d' >"$work/licence.expected"
diff -u "$work/licence.expected" "$work/licence" >&2 || fail "the copyright file's licence is not LICENSE's"
grep -q "<project_license>MIT</project_license>" "$root/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not name the MIT licence"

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
  for page in vesk VeskCompare; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" \
      >"$work/$page.txt" 2>"$work/man.err"
    [ -s "$work/man.err" ] && fail "man reports on $page.1: $(cat "$work/man.err")"
    for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" "SEE ALSO"; do
      grep -q "^$section" "$work/$page.txt" || fail "the manual page $page.1 has no $section"
    done
  done
  grep -q 'vesk(1)' "$work/VeskCompare.txt" || fail "VeskCompare's manual page does not point at vesk(1)"
  page=$(cat "$work/vesk.txt")
  grep -q "^EXAMPLES" <<<"$page" || fail "the manual page vesk.1 has no EXAMPLES"
  # Every flag vesk run knows is in the manual page.
  for flag in $("$root/bin/vesk" run --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$flag" <<<"$page" || fail "the manual page does not name $flag"
  done
  # And every flag a command's options in the page name is one that command
  # knows: the paragraphs come from the table the help is made from, and a
  # flag left in it after its option went would still be documented.
  roff=$(zcat "$root/share/man/man1/vesk.1.gz")
  for command in run compare; do
    known=$("$root/bin/vesk" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    named=$(sed -n "/^\.SH \"OPTIONS OF vesk $command\"/,/^\.SH/p" <<<"$roff" |
      grep -o -- '\\-\\-[a-z][a-z\\-]*' | sed 's/\\-/-/g' | sort -u)
    [ -n "$named" ] || fail "the manual page has no options of vesk $command"
    for flag in $named; do
      grep -qx -- "$flag" <<<"$known" || fail "the manual page's vesk $command knows $flag, vesk $command --help does not"
    done
  done
else
  echo "man is not installed: the manual page is not rendered"
fi

bash -n "$root/share/bash-completion/completions/vesk" || fail "the bash completion does not parse"

# The manual F1 shows: where the program looks, from its own folder; as
# plain text, so not under share/doc, which Debian's packaging compresses;
# the user's manual, not the README; every picture it shows beside it.
manual=$(realpath -m "$root/bin/$manual_from_bin/manual.md")
case "$manual" in
  "$root"/share/doc/*) fail "the manual is looked for under share/doc, which packaging compresses" ;;
esac
if [ -s "$manual" ]; then
  head -n 1 "$manual" | grep -q "^# Vesk Compare: the user's manual$" ||
    fail "${manual#"$root"/} is not the user's manual: $(head -n 1 "$manual")"
  pictures=$(grep -o '!\[[^]]*\]([^)]*)' "$manual" | sed 's/.*(\(.*\))/\1/')
  [ -n "$pictures" ] || fail "the manual shows no pictures"
  for picture in $pictures; do
    [ -s "$(dirname "$manual")/$picture" ] || fail "the manual's picture $picture is not installed beside it"
  done
else
  fail "the manual is not installed where the program looks: ${manual#"$root"/}"
fi

if ((failures)); then
  echo "$failures problem(s) in the installed tree" >&2
  exit 1
fi
echo "installed tree: every check passed"

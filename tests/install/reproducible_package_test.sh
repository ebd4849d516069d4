#!/usr/bin/env bash
# Builds the package twice from the same source tree, in two fresh build
# folders of different names, with SOURCE_DATE_EPOCH set from the last commit
# as Debian's builds set it from the changelog, and requires the two .deb
# files to be the same bytes. Then no file in the package may hold the path
# of the source tree or of a build folder, in the 8-bit or the UTF-16 form
# (QStringLiteral's), since a path compiled in makes the package differ with
# the folder it was built in.
# Both trees are configured as the tree under test is (compiler, flags, build
# type, batches), without its tests and benchmarks, which the package does not
# hold, and without ccache, which could hand the second build the first's
# objects.
#   reproducible_package_test.sh SOURCE_DIR GENERATOR BUILD_TYPE CXX_COMPILER
#       CXX_FLAGS CXX_FLAGS_OF_BUILD_TYPE EXE_LINKER_FLAGS UNITY_BUILD
# Skipped (77) without dpkg-shlibdeps (dpkg-dev), which the package's
# dependencies are found by.
set -euo pipefail
source_dir=$1 generator=$2 build_type=$3 compiler=$4 cxx_flags=$5 type_flags=$6
linker_flags=$7 unity=$8
if ! command -v dpkg-shlibdeps >/dev/null; then
  echo "skipped: needs dpkg-shlibdeps (dpkg-dev) to make the package"
  exit 77
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) ||
    # Not a git checkout: the date of the changelog's newest entry.
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$source_dir/data/changelog" |
      head -n 1)" +%s)
fi
export SOURCE_DATE_EPOCH
unset CMAKE_CXX_COMPILER_LAUNCHER
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_package() {  # make_package BUILD_FOLDER_NAME: the .deb into $work/NAME.deb
  local name=$1 build=$work/$1
  {
    cmake -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" \
      -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$cxx_flags" \
      "-DCMAKE_CXX_FLAGS_$(tr '[:lower:]' '[:upper:]' <<<"$build_type")=$type_flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" -DVESK_UNITY_BUILD="$unity" \
      -DBUILD_TESTING=OFF -DVESK_BUILD_BENCH=OFF -DVESK_CCACHE=OFF &&
      cmake --build "$build" &&
      (cd "$build" && cpack -G DEB -B "$build/package")
  } >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    echo "FAILED: the package could not be made in $build" >&2
    exit 1
  }
  mv "$build"/package/*.deb "$work/$name.deb"
}
make_package one
make_package build-two
echo "made $(dpkg-deb -f "$work/one.deb" Package)_$(dpkg-deb -f "$work/one.deb" Version) twice"

status=0
if ! cmp "$work/one.deb" "$work/build-two.deb"; then
  status=1
  echo "FAILED: two builds of the same tree made different packages" >&2
  for name in one build-two; do
    dpkg-deb -R "$work/$name.deb" "$work/$name.files"
  done
  diff -r "$work/one.files" "$work/build-two.files" >&2 || true
  if command -v diffoscope >/dev/null; then
    diffoscope "$work/one.deb" "$work/build-two.deb" >&2 || true
  fi
fi

# No path of the build in any file the package holds.
mkdir -p "$work/unpacked"
dpkg-deb -x "$work/one.deb" "$work/unpacked"
for path in "$(cd "$source_dir" && pwd -P)/" "$work/"; do
  while IFS= read -r -d '' file; do
    if grep -q -a -F -- "$path" "$file" || strings -a -e l "$file" | grep -q -F -- "$path"; then
      echo "FAILED: ${file#"$work/unpacked"} holds the path $path" >&2
      status=1
    fi
  done < <(find "$work/unpacked" -type f -print0)
done
((status == 0)) && echo "the same bytes from two build folders, and no path of the build in them"
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/.
# Run by scripts/test.sh and scripts/run.sh; safe to repeat, quick the second time.
#   setup.sh [EXTRA_PACKAGE...]   also make sure these Debian packages are there
# With VESK_BUILD_TARGETS set (names separated by blanks), only those targets
# and what they need are built; by default everything is.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev libcli11-dev
          fonts-dejavu-core xvfb xauth xdotool openbox wmctrl x11-utils
          desktop-file-utils appstream man-db dpkg-dev file parallel slurm-wlm munge "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_UNITY_BUILD=ON
fi
read -r -a targets <<<"${VESK_BUILD_TARGETS:-}"
if ((${#targets[@]})); then
  cmake --build build --target "${targets[@]}"
else
  cmake --build build
fi

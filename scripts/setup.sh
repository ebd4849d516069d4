#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/.
# Run by scripts/test.sh and scripts/run.sh; safe to repeat, quick the second time.
#   setup.sh [EXTRA_PACKAGE...]   also make sure these Debian packages are there
# By itself it installs what building and running the programs need;
# scripts/test.sh names what the tests need besides. With VESK_BUILD_TARGETS
# set (names separated by blanks), only those targets and what they need are
# built; by default everything is.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The compiler and build tools, Qt's widgets, CLI11 (vesk's flags),
# nlohmann-json (the report files), toml++ (the user's file of languages)
# and a font for the windows' text.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libcli11-dev nlohmann-json3-dev
  libtomlplusplus-dev fonts-dejavu-core "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "Run this as root, or install sudo, to have them installed." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # Another apt (an unattended upgrade, say) may hold dpkg's lock for a
  # while: wait for it rather than fail.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_UNITY_BUILD=ON
else
  # Configured again (well under a second when nothing changed), so that what
  # was installed since is found: GoogleTest, once scripts/test.sh has
  # installed it in a tree scripts/run.sh configured without the tests.
  cmake -S . -B build >/dev/null
fi
read -r -a targets <<<"${VESK_BUILD_TARGETS:-}"
if ((${#targets[@]})); then
  cmake --build build --target "${targets[@]}"
else
  cmake --build build
fi

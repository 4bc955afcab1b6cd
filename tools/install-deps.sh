#!/usr/bin/env bash
# Installs the Debian packages a make target needs, only those missing.
# usage: tools/install-deps.sh GROUP...   (groups: build ui windows screenshot package clang)
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev libstb-dev zlib1g-dev locales"
  [ui]="qt6-base-dev fonts-dejavu-core"
  [windows]="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 fonts-wine"
  [screenshot]="xvfb twm x11-apps netpbm"
  [package]="zip unzip dpkg-dev desktop-file-utils shared-mime-info libglib2.0-bin mmdebstrap xvfb"
  [clang]="clang-14 libclang-rt-14-dev"
)

wanted=()
for g in "$@"; do
  [[ -n "${groups[$g]:-}" ]] || { echo "install-deps: unknown group '$g'" >&2; exit 2; }
  for p in ${groups[$g]}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || wanted+=("$p")
  done
done
[[ ${#wanted[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${wanted[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${wanted[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${wanted[@]}"

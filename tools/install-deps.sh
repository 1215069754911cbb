#!/usr/bin/env bash
# The one place that knows which Debian packages the build, the tests and the run need.
# Idempotent: installs only what `dpkg -s` says is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libmimalloc-dev
  libxxhash-dev libabsl-dev
  binutils
  pkg-config libluajit2-5.1-dev
  libtbb-dev
  zlib1g-dev libdeflate-dev
  libcurl4-openssl-dev libssl-dev
  libbullet-dev
  libsdl2-dev libimgui-dev libstb-dev
  xvfb xauth xdotool
  libvkd3d-dev libvulkan-dev mesa-vulkan-drivers vkd3d-compiler spirv-tools vulkan-tools
  python3 unicode-data
  python3-pil
  libfreetype-dev fonts-dejavu-core fonts-liberation
  libharfbuzz-dev
  libgmp-dev
  librecast-dev
  libqhull-dev
  libvpx-dev
  libcjson-dev
  nftables
  openssl
  ngircd
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian 12 packages the launcher needs to build, run and be tested.
# Idempotent: packages already present are left alone; apt-get update runs only
# when something is missing. Needs root; never reads standard input.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli
  nlohmann-json3-dev libtomlplusplus-dev libssl-dev zlib1g-dev
  googletest libgtest-dev
  clang libclang-rt-dev
  python3 curl procps xdg-user-dirs desktop-file-utils openssl
  xvfb xauth openbox wmctrl xdotool x11-utils webkit2gtk-driver python3-selenium python3-pytest
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q </dev/null
apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null

#!/usr/bin/env bash
# Installs the Debian 12 packages the launcher needs to build, run and be tested.
# Idempotent: packages already present are left alone; apt-get update runs only
# when something is missing. Needs root; never reads standard input.
# Another package manager holding its lock (a just-booted machine's daily update,
# another install) is waited for, up to ORVEX_APT_LOCK_WAIT seconds (15 minutes).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli
  nlohmann-json3-dev libtomlplusplus-dev libssl-dev zlib1g-dev
  googletest libgtest-dev
  clang libclang-rt-dev
  python3 curl procps xdg-user-dirs xdg-utils desktop-file-utils openssl
  xvfb xauth openbox wmctrl xdotool x11-utils webkit2gtk-driver python3-selenium python3-pytest
  python3-pytest-xdist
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

lock_wait=${ORVEX_APT_LOCK_WAIT:-900}
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# apt-get with its arguments, waiting for the locks of other package managers.
# apt's own timeout covers dpkg's lock only; the package lists' and the archives'
# locks fail at once, so a failure on a lock is tried again until the time is up.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) left
  while true; do
    left=$((deadline - SECONDS))
    [ "$left" -ge 1 ] || left=1
    # Its error stream is shown and kept; the pipeline fails when apt-get does.
    if { apt-get -o DPkg::Lock::Timeout="$left" "$@" </dev/null 2>&1 1>&3 | tee "$errors" >&2; } 3>&1; then
      return 0
    fi
    if ! grep -q -e 'Could not get lock' -e 'Unable to acquire the dpkg frontend lock' "$errors"; then
      echo "install-deps: apt-get $1 failed (its messages are above)" >&2
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "install-deps: another package manager (apt, dpkg or unattended-upgrades) still held its lock" \
        "after ${lock_wait} s; run this again once it has finished" >&2
      return 1
    fi
    echo "install-deps: another package manager holds its lock; waiting (at most ${lock_wait} s in all)" >&2
    sleep 5
  done
}

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Configures and builds the launcher into build/ (or $ORVEX_BUILD_DIR).
# Extra arguments go to cmake's configure step, e.g. -DORVEX_TEST_BUILD=ON.
# ORVEX_TARGETS names the targets to build (space-separated); all of them when unset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for target in ${ORVEX_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "${ORVEX_JOBS:-$(nproc)}" "${targets[@]}"

#!/usr/bin/env bash
# Installs what is missing, builds the launcher (not the tests) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
ORVEX_BUILD_DIR=$root/build ORVEX_TARGETS=orvex-recomp-launcher "$root/scripts/build.sh" -DORVEX_TEST_BUILD=OFF
exec "$root/build/orvex-recomp-launcher"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
ORVEX_BUILD_DIR=$root/build "$root/scripts/build.sh" -DORVEX_TEST_BUILD=OFF
exec "$root/build/orvex-recomp-launcher"

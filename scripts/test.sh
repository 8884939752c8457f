#!/usr/bin/env bash
# Installs what is missing, builds a test build, and runs every test: the unit
# tests through CTest, then the tests of the page in the real window.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-test

"$root/scripts/install-deps.sh" || exit 1
ORVEX_BUILD_DIR=$build "$root/scripts/build.sh" -DORVEX_TEST_BUILD=ON || exit 1

status=0
(cd "$build" && ctest --output-on-failure -j "${ORVEX_JOBS:-$(nproc)}" --timeout 600) || status=1

for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  ORVEX_BUILD_DIR=$build bash "$extra" || status=1
done
exit $status

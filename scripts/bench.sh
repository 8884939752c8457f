#!/usr/bin/env bash
# Installs what is missing, builds the launcher and the benchmarks as a test build
# (the start-up benchmark needs its switch that ends the launcher once the page is
# drawn) into build-test/ (or $ORVEX_BUILD_DIR), then runs every benchmark, one
# after the other (the page's picture benchmark drives the real window from
# Python, as the page tests do). Each prints its figures against its baselines of the same run;
# one failing fails the whole. Stopped, it stops the running benchmark, which
# ends what it started.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build-test}

"$root/scripts/install-deps.sh" || exit 1
ORVEX_BUILD_DIR=$build ORVEX_TARGETS="orvex-recomp-launcher bench" "$root/scripts/build.sh" -DORVEX_TEST_BUILD=ON ||
  exit 1

running=
# shellcheck disable=SC2317  # called by the traps
stop() {
  if [ -n "$running" ]; then
    kill -TERM "$running" 2>/dev/null
    wait "$running"
  fi
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM HUP

status=0
for source in "$root"/bench/*_bench.cpp "$root"/bench/*_bench.py; do
  name=$(basename "$source")
  echo "== ${name%.*}"
  case $name in
    *.py) ORVEX_BUILD_DIR=$build /usr/bin/python3 "$source" </dev/null & ;;
    *) "$build/bench/${name%.cpp}" </dev/null & ;;
  esac
  running=$!
  wait "$running" || status=1
  running=
done
exit $status

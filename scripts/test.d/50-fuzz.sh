#!/usr/bin/env bash
# Builds the fuzz targets of the dump readers with clang and runs each for
# FUZZ_SECONDS (30 by default) from the generated seed corpus. Fails on a crash;
# the crashing input is left in <build>/fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build-test}/fuzz
seconds=${FUZZ_SECONDS:-30}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j3 >/dev/null

rm -rf "$build/seeds" "$build/corpus" "$build/artifacts"
"$build/write_seeds" "$build/seeds"
mkdir -p "$build/artifacts"

pids=()
for name in container ticket metadata; do
  mkdir -p "$build/corpus/$name"
  cp "$build/seeds/$name/"* "$build/corpus/$name/"
  "$build/${name}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" \
    >"$build/$name.log" 2>&1 &
  pids+=("$!")
done

status=0
for i in 0 1 2; do
  name=$(echo container ticket metadata | cut -d' ' -f$((i + 1)))
  if wait "${pids[$i]}"; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs' "$build/$name.log" || echo done)"
  else
    echo "fuzz $name: FAILED, see $build/$name.log and $build/artifacts/" >&2
    tail -n 30 "$build/$name.log" >&2
    status=1
  fi
done
exit $status

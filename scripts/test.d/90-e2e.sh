#!/usr/bin/env bash
# The page tests: the real launcher (a test build) in a real window under Xvfb,
# driven through WebKitWebDriver. Ends with pytest's own summary line.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build-test}

export ORVEX_BUILD_DIR=$build
export ORVEX_LAUNCHER_BINARY=$build/orvex-recomp-launcher
export ORVEX_E2E_ARTIFACTS=$build/e2e-artifacts
export PYTHONDONTWRITEBYTECODE=1

# Each test has its own display, driver, home and launcher, so several run side
# by side: one worker for every two cores, at most four (more only made each
# window slower here). ORVEX_E2E_WORKERS sets the number; 1 runs them one by one.
cores=$(nproc)
workers=${ORVEX_E2E_WORKERS:-$(( cores / 2 < 1 ? 1 : (cores / 2 > 4 ? 4 : cores / 2) ))}
parallel=()
[ "$workers" -gt 1 ] && parallel=(-n "$workers")

# Debian's interpreter: it is the one that sees python3-selenium and python3-pytest.
timeout --kill-after=10 1800 /usr/bin/python3 -m pytest -p no:cacheprovider -q "${parallel[@]}" \
  -W ignore::DeprecationWarning "$root/tests/e2e" </dev/null
status=$?
# 5: no tests were collected, which must not pass for a green run.
[ "$status" -eq 5 ] && exit 1
exit "$status"

#!/usr/bin/env bash
# The platform tests that need a real X display (they skip without one): a frame presented through
# the real window backend reaches the X window, and a video plays to its end in it. Run here under
# a virtual X server so that every test run covers them.
# Usage: bash real_backend.sh <dunewick> <data-dir>
set -uo pipefail
source "$(dirname "$0")/common.bash" "$@"
tests="$(dirname "$dunewick")/tests/test_platform"
[ -x "$tests" ] || { echo "real_backend.sh: $tests is missing" >&2; exit 1; }
smoke_start_x
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
out="$(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$tests" --gtest_filter='*RealDisplay.*:MediaReal.*' 2>&1)"
code=$?
echo "$out" | grep -E "^\[ +(OK|FAILED|SKIPPED) +\]" || true
[ "$code" = 0 ] || { echo "$out" >&2; fail "the real-backend tests failed"; }
if echo "$out" | grep -q "SKIPPED \]"; then
    echo "$out" >&2
    fail "a real-backend test skipped although a display was there"
fi
echo "real_backend.sh: the real-backend tests ran under Xvfb"

#!/usr/bin/env bash
# The crash-state explorer in full: every state a power cut may leave at any
# point of each command that writes (tests/morrent/crash_ut.cpp), and on each
# of them the commands a player would run next. CI runs a sample of it with
# the native tests; this runs all of it (about a minute and a half under the
# sanitizers) and prints how many states each command was explored at.
#   scripts/crashstates.sh [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --no-build ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target morrent_tests
fi
MW4_CRASH_FULL=1 build/native/tests/morrent_tests --gtest_filter='Crashes.*' --gtest_brief=1

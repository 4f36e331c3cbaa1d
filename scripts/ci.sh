#!/usr/bin/env bash
# The CI steps, as a new Debian 12 machine runs them (as root): the README's
# two set-up commands (the demo in its headless mode, then the tests) and the
# release packages with their import and version checks. The tests' summary
# line comes last. .ci/run runs this on a clean root when it can.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/demo.sh --headless --no-setup
bash scripts/package.sh
bash scripts/test.sh

#!/usr/bin/env bash
# Writes screenshots of the desktop program's screens (both themes, Thai, error states, dialogs) as PNGs,
# by running the screenshot driver under a virtual 1280x800 display. The PNGs are for looking at; they are
# not committed.
# Usage: scripts/screenshots.sh [OUT_DIR] [BUILD_DIR]   (defaults /tmp/palvorenth-shots, ./build)
# With the test servers' variables in the environment (scripts/test-servers.sh), a successful test is shown too.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-/tmp/palvorenth-shots}"
build="${2:-$root/build}"

cmake --build "$build" --target palvorenth-screenshots >/dev/null
mkdir -p "$out"
rm -f "$out"/*.png
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$build/tools/screenshots/palvorenth-screenshots" "$out"
ls "$out"

#!/usr/bin/env bash
# Configures and builds Palvorenth into build/ (one build type; warnings are errors when PALVORENTH_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DPALVORENTH_WERROR="${PALVORENTH_WERROR:-OFF}" >/dev/null
cmake --build build -j "$(nproc)"

#!/usr/bin/env bash
# The test command: installs what is missing (as root), builds, starts throwaway PostgreSQL and MariaDB
# servers, runs every test through CTest and stops the servers again, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
else
    echo "run-tests: not root, so no packages are installed; run as root on a fresh machine" >&2
fi
bash scripts/build.sh

state=$(mktemp -d /tmp/palvorenth-tests.XXXXXX)
chmod 755 "$state" # the servers run as an unprivileged user below it
export PALVORENTH_TEST_STATE=$state/servers
cleanup() {
    bash scripts/test-servers.sh stop || true
    rm -rf "$state"
}
trap cleanup EXIT
bash scripts/test-servers.sh start > "$state/env.sh"
# shellcheck disable=SC1091
source "$state/env.sh"

# As many tests at once as there are cores, from 2 to 8: the tests wait for states, not for time, so a
# loaded machine only makes them slower.
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
[ "$jobs" -lt 2 ] && jobs=2
set +e
ctest --test-dir build --output-on-failure --timeout 900 -j "$jobs" "$@" 2>&1 | tee "$state/ctest.log"
status=${PIPESTATUS[0]}
set -e
if grep -q 'Skipped' "$state/ctest.log"; then
    echo "run-tests: skipped tests (see their reasons above):"
    grep -E '\*\*\*Skipped|Not Run' "$state/ctest.log" || true
fi
exit "$status"

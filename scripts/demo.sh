#!/usr/bin/env bash
# The main job on a local sample: starts throwaway PostgreSQL and MariaDB servers (as the tests do), loads a
# small shop schema into a source database, writes a sample profile with a filter rule, and copies the
# tables, the 2026 rows, a view, a sequence and a trigger into an empty target database. Then it says where
# the copy is and how to look.
# Running it again copies again. The servers live in $PALVORENTH_DEMO_STATE (default /tmp/palvorenth-demo);
# stop them with:
#   PALVORENTH_TEST_STATE=/tmp/palvorenth-demo bash scripts/test-servers.sh stop
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
fi
bash scripts/build.sh

export PALVORENTH_TEST_STATE=${PALVORENTH_DEMO_STATE:-/tmp/palvorenth-demo}
if [ ! -e "$PALVORENTH_TEST_STATE/env.sh" ]; then
    bash scripts/test-servers.sh start >/dev/null
fi
# shellcheck disable=SC1091
source "$PALVORENTH_TEST_STATE/env.sh"
export PGPASSWORD=$PALVORENTH_PG_PASSWORD
psql_admin() { psql -q -v ON_ERROR_STOP=1 -h "$PALVORENTH_PG_HOST" -p "$PALVORENTH_PG_PORT" -U "$PALVORENTH_PG_USER" "$@"; }

if [ "$(psql_admin -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'palvorenth_sample'")" != 1 ]; then
    psql_admin -d postgres -c "CREATE DATABASE palvorenth_sample" -c "CREATE DATABASE palvorenth_sample_copy"
    psql_admin -d palvorenth_sample -f scripts/sample/postgres-sample.sql
    psql_admin -d palvorenth_sample_copy -c "CREATE SCHEMA shop"
fi

profile=$PALVORENTH_TEST_STATE/sample.quorel
cli=$PWD/build/src/cli/palvorenth-cli
# The passwords reach the program through the environment, never through its command line.
export PALVORENTH_SOURCE_PASSWORD=$PALVORENTH_PG_PASSWORD PALVORENTH_TARGET_PASSWORD=$PALVORENTH_PG_PASSWORD
"$cli" init "$profile" --force --engine postgresql --name "Sample shop, 2026 only" \
    --source-host "$PALVORENTH_PG_HOST" --source-port "$PALVORENTH_PG_PORT" --source-user "$PALVORENTH_PG_USER" \
    --source-database palvorenth_sample --source-schema shop --target-database palvorenth_sample_copy \
    --tables customers,products,orders,order_items --rule "RECV_NO LIKE %/2026%" \
    --views customer_order_counts --sequences invoice_no_seq --triggers order_items_touch
"$cli" test "$profile"
"$cli" dry-run "$profile"
status=0
"$cli" run "$profile" --on-error ignore || status=$?

# Paths as the shell must be given them, so that every command below works when pasted.
printf -v state '%q' "$PALVORENTH_TEST_STATE"
printf -v qcli '%q' "$cli"
printf -v qprofile '%q' "$profile"
printf -v qservers '%q' "$PWD/scripts/test-servers.sh"
cat <<INFO

The copy is in PostgreSQL on $PALVORENTH_PG_HOST:$PALVORENTH_PG_PORT, database palvorenth_sample_copy, schema shop
(the source is database palvorenth_sample). The servers' addresses and throwaway passwords are in
$state/env.sh. Look at the copy with:
  (source $state/env.sh && PGPASSWORD=\$PALVORENTH_PG_PASSWORD psql -h $PALVORENTH_PG_HOST -p $PALVORENTH_PG_PORT \\
    -U $PALVORENTH_PG_USER -d palvorenth_sample_copy -c 'SELECT count(*) FROM shop.orders')
The profile is $qprofile. Run it again, from any folder, with:
  (source $state/env.sh && export PALVORENTH_SOURCE_PASSWORD=\$PALVORENTH_PG_PASSWORD \\
    PALVORENTH_TARGET_PASSWORD=\$PALVORENTH_PG_PASSWORD && $qcli run $qprofile)
Stop the servers when done with:
  PALVORENTH_TEST_STATE=$state bash $qservers stop
INFO

# With a display (and not on CI), the copy is also shown in the desktop wizard: the sample profile goes to the
# top of the wizard's recent list and the wizard opens. Headless, the run above is the whole demo.
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -z "${CI:-}" ]; then
    python3 - "$profile" <<'PY'
import os, sys, datetime, xml.etree.ElementTree as ET
profile = os.path.abspath(sys.argv[1])
folder = os.path.join(os.path.expanduser("~"), ".palvorenth")
os.makedirs(folder, exist_ok=True)
path = os.path.join(folder, "recent_profiles.xml")
try:
    entries = [e for e in ET.parse(path).getroot().findall("Profile")]
except (OSError, ET.ParseError):
    entries = []
entries = [e for e in entries if os.path.normcase(e.get("path", "")) != os.path.normcase(profile)]
root = ET.Element("RecentProfiles")
ET.SubElement(root, "Profile", name="Sample shop, 2026 only", path=profile, dbType="POSTGRESQL",
              lastUsed=datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S"))
root.extend(entries[:9])
ET.indent(root, space="    ")
ET.ElementTree(root).write(path + ".tmp", encoding="UTF-8", xml_declaration=True)
os.replace(path + ".tmp", path)
PY
    cat <<GUI

Opening the desktop wizard. To walk through the same copy there: the arrow beside the folder button in the
header lists recent profiles; choose "Sample shop, 2026 only". Where the system keyring holds the profile's
passwords they are filled in; otherwise type the PALVORENTH_PG_PASSWORD value from $state/env.sh into both
password fields. Then Next through the steps: fetch the tables, look at the rule, Dry Run, Proceed, Start.
GUI
    env -u PGPASSWORD -u PALVORENTH_SOURCE_PASSWORD -u PALVORENTH_TARGET_PASSWORD "$PWD/build/src/app/palvorenth" \
        >/dev/null 2>&1 &
    disown
fi
exit "$status"

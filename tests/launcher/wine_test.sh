#!/usr/bin/env bash
# Runs the real Palvorenth.exe under Wine with stand-in runtimes of our own (StandInRuntime.c named
# javaw.exe or java.exe) and answers its message boxes with BoxCloser.c, which also records their
# texts. Usage: wine_test.sh <windows build folder> <file that PalvorenthCarrying.exe carries>
# The build folder holds Palvorenth.exe, PalvorenthCarrying.exe, stand_in_runtime.exe and box_closer.exe.
# Exits 77 (skipped) when Wine or a display for the message boxes is not available.
set -u

windows_build=$1
carried_file=$2

skip() {
    echo "skipped: $1"
    exit 77
}

wine=$(command -v wine64 || command -v wine || true)
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
[ -n "$wine" ] || skip "Wine (wine64) is not installed"
wineserver=$(command -v wineserver || true)
[ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver ] && wineserver=/usr/lib/wine/wineserver

# Message boxes need a display; a virtual one does.
if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || skip "no DISPLAY and xvfb-run is not installed"
    exec xvfb-run -a bash "$0" "$@"
fi

for program in Palvorenth.exe PalvorenthCarrying.exe stand_in_runtime.exe box_closer.exe; do
    if [ ! -f "$windows_build/$program" ]; then
        echo "FAIL: $windows_build/$program was not built"
        exit 1
    fi
done

tmp=$(mktemp -d /tmp/palvorenth-wine.XXXXXX)
export WINEPREFIX=$tmp/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset JAVA_HOME STANDIN_MODE STANDIN_REPORT STANDIN_SECONDS

cleanup() {
    [ -n "$wineserver" ] && "$wineserver" -k >/dev/null 2>&1
    rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
check() { # description, then a command that must succeed
    local description=$1
    shift
    if "$@"; then
        echo "ok   - $description"
    else
        echo "FAIL - $description"
        failures=$((failures + 1))
    fi
}

# Z: is Wine's drive for the Unix root.
winpath() {
    local path=$1
    printf 'Z:%s' "${path//\//\\}"
}

echo "initialising the Wine prefix"
if ! timeout 180 "$wine" wineboot -i >"$tmp/wineboot.log" 2>&1; then
    cat "$tmp/wineboot.log"
    echo "FAIL: wineboot"
    exit 1
fi
# wineboot returns before the prefix has settled: the server it started may still be finishing the
# prefix and then kill what it finds running. Wait until that server has gone before the first launch.
if [ -n "$wineserver" ]; then
    timeout 120 "$wineserver" -w || echo "note: the Wine server did not end within 120 s"
fi

# Folders: an application folder with an archive, a runtime folder to point JAVA_HOME at, and a
# different folder to start the launcher from.
mkdir -p "$tmp/app" "$tmp/jdk/bin" "$tmp/jdk-console/bin" "$tmp/nojar" "$tmp/broken/jre/bin" "$tmp/carrying" \
    "$tmp/elsewhere"
cp "$windows_build/PalvorenthCarrying.exe" "$tmp/carrying/Palvorenth.exe"
for folder in app nojar broken; do
    cp "$windows_build/Palvorenth.exe" "$tmp/$folder/"
done
echo "not really an archive" >"$tmp/app/palvorenth.jar"
echo "not really an archive" >"$tmp/broken/palvorenth.jar"
echo "not a program" >"$tmp/broken/jre/bin/javaw.exe"
cp "$windows_build/stand_in_runtime.exe" "$tmp/jdk/bin/javaw.exe"
cp "$windows_build/stand_in_runtime.exe" "$tmp/jdk-console/bin/java.exe"
report=$tmp/report.txt
export STANDIN_REPORT
STANDIN_REPORT=$(winpath "$report")

# Runs the launcher from another folder; sets rc and elapsed_ms.
launch() {
    local exe=$1
    shift
    local start
    start=$(date +%s%N)
    # Output to files, never to a pipe: a child that keeps running would hold a pipe open.
    (cd "$tmp/elsewhere" && timeout 60 "$wine" "$exe" "$@" >"$tmp/launcher.out" 2>&1 </dev/null)
    rc=$?
    # 137 is a SIGKILL from outside (timeout sends TERM and gives 124): on a busy machine the Wine server
    # now and then kills a client while it restarts. That says nothing about the launcher, so such a
    # launch is run once more.
    if [ "$rc" = 137 ]; then
        echo "note: the launch was killed from outside; running it again"
        [ -n "$wineserver" ] && timeout 120 "$wineserver" -w
        start=$(date +%s%N)
        (cd "$tmp/elsewhere" && timeout 60 "$wine" "$exe" "$@" >"$tmp/launcher.out" 2>&1 </dev/null)
        rc=$?
    fi
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
}

# Starts the box closer in the background: title, button id (1 OK, 7 No), seconds to wait.
answer_box() {
    rm -f "$tmp/box.txt"
    (
        timeout 90 "$wine" "$windows_build/box_closer.exe" "$1" "$(winpath "$tmp/box.txt")" "$2" "$3" \
            >/dev/null 2>&1 </dev/null
        echo $? >"$tmp/closer.rc"
    ) &
    closer=$!
}

box_answered() {
    wait "$closer"
    [ "$(cat "$tmp/closer.rc")" = 0 ]
}

box_has() { grep -qF -- "$1" "$tmp/box.txt"; }
report_has() { grep -qxF -- "$1" "$report"; }
log_file() { find "$WINEPREFIX/drive_c/users" -path '*/Palvorenth/launcher.log' 2>/dev/null | head -n 1; }
log_has() { grep -qF -- "$1" "$(log_file)"; }
line_follows() { # the box text has line $2 right after line $1 (the log's own line ends are CRLF)
    FIRST=$1 SECOND=$2 awk '{ sub(/\r$/, "") } previous == ENVIRON["FIRST"] && $0 == ENVIRON["SECOND"] { found = 1 }
        { previous = $0 } END { exit !found }' "$tmp/box.txt"
}
is() { [ "$1" = "$2" ]; }
not() { ! "$@"; }
below() { [ "$1" -lt "$2" ]; }

echo "== application ends with 0; arguments and working folder"
export JAVA_HOME STANDIN_MODE=exit0
JAVA_HOME=$(winpath "$tmp/jdk")
rm -f "$report"
launch "$tmp/app/Palvorenth.exe" "two words" "" 'trail\' 'say "hi"' $'tab\there' 'Ünïcode ✓'
check "exit code 0 (was $rc)" is "$rc" 0
check "no message box kept it waiting (${elapsed_ms} ms)" below "$elapsed_ms" 15000
check "working folder is the launcher's folder" report_has "cwd=$(winpath "$tmp/app")"
check "runtime gets -jar first" report_has "arg1=-jar"
check "then the archive beside the launcher" report_has "arg2=$(winpath "$tmp/app/palvorenth.jar")"
check "argument with a blank" report_has "arg3=two words"
check "empty argument" report_has "arg4="
check "trailing backslash" report_has 'arg5=trail\'
check "quotes" report_has 'arg6=say "hi"'
check "tab" report_has $'arg7=tab\there'
check "non-ASCII text" report_has 'arg8=Ünïcode ✓'
check "nothing more" report_has "end"
check "output went to launcher.log" log_has "stand-in ran and ended"

echo "== application prints and exits with 1"
STANDIN_MODE=print-exit1
answer_box "Palvorenth - Startup Error" 1 45
launch "$tmp/app/Palvorenth.exe"
check "exit code 1 after the box (was $rc)" is "$rc" 1
check "box shown and answered" box_answered
check "box names the exit status" box_has "Palvorenth stopped unexpectedly during startup (Exit code: exit status 1)."
check "box quotes the trimmed log" line_follows "Log Details:" "Error: stand-in failed on purpose"
check "box quotes standard error too" box_has "Caused by: nothing at all"
check "log was emptied at launch" not box_has "stand-in ran and ended"
check "box names the log" line_follows "Log saved to:" 'C:\users\'"$(whoami)"'\AppData\Local\Palvorenth\launcher.log'
check "box has only an OK button" is "$(sed -n '/^--buttons--$/,$p' "$tmp/box.txt" | tail -n +2 | tr -d '&\n')" "OK"

echo "== console runtime (java.exe) exits with 1 without output"
STANDIN_MODE=silent-exit1
JAVA_HOME=$(winpath "$tmp/jdk-console")
answer_box "Palvorenth - Startup Error" 1 45
launch "$tmp/app/Palvorenth.exe"
check "exit code 1 (was $rc)" is "$rc" 1
check "box shown and answered" box_answered
check "box names the runtime" box_has "Java executable: $(winpath "$tmp/jdk-console/bin/java.exe")"
check "box names the archive" box_has "Jar: $(winpath "$tmp/app/palvorenth.jar")"

echo "== no runtime anywhere; the user answers No"
unset JAVA_HOME
answer_box "Palvorenth - Java Runtime Required" 7 45
launch "$tmp/app/Palvorenth.exe"
check "exit code 1 (was $rc)" is "$rc" 1
check "box shown and answered" box_answered
check "box asks about the download page" box_has "Would you like to open the Eclipse Adoptium download page to install Java 21 LTS now?"
check "box has Yes and No" is "$(sed -n '/^--buttons--$/,$p' "$tmp/box.txt" | tail -n +2 | tr -d '&\n')" "YesNo"

echo "== no archive"
export JAVA_HOME
JAVA_HOME=$(winpath "$tmp/jdk")
answer_box "Palvorenth - Error" 1 45
launch "$tmp/nojar/Palvorenth.exe"
check "exit code 1 (was $rc)" is "$rc" 1
check "box shown and answered" box_answered
check "box names the launcher's folder" line_follows "Could not find palvorenth.jar in:" "$(winpath "$tmp/nojar")"

echo "== runtime that is not a program"
answer_box "Palvorenth - Launch Error" 1 45
launch "$tmp/broken/Palvorenth.exe"
check "exit code 1 (was $rc)" is "$rc" 1
check "box shown and answered" box_answered
check "box gives the system's reason" box_has "Failed to start Java process:"

echo "== no archive beside a launcher that carries one"
STANDIN_MODE=exit0
rm -f "$report"
launch "$tmp/carrying/Palvorenth.exe"
user_folder="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/Palvorenth"
extracted="$user_folder/palvorenth-2.0.0.jar"
check "exit code 0 (was $rc)" is "$rc" 0
check "runtime gets the written-out archive" report_has 'arg2=C:\users\'"$(whoami)"'\AppData\Local\Palvorenth\palvorenth-2.0.0.jar'
check "written-out archive is the carried one" cmp -s "$carried_file" "$extracted"
head -c -1 "$carried_file" >"$extracted"
launch "$tmp/carrying/Palvorenth.exe"
check "one byte short: written again (exit code $rc)" cmp -s "$carried_file" "$extracted"
tr '\000-\377' 'x' <"$carried_file" >"$extracted"
launch "$tmp/carrying/Palvorenth.exe"
check "same length, other content: left as it is (exit code $rc)" cmp -s <(tr '\000-\377' 'x' <"$carried_file") "$extracted"
check "no temporary file left" is "$(find "$user_folder" -name '*.tmp' | wc -l)" 0
rm -f "$extracted"

echo "== application keeps running, then fails later"
# The stand-in lives 8 s: a launcher that waited for it would take that long and show a box.
STANDIN_MODE=keep-running
export STANDIN_SECONDS=8
rm -f "$report"
answer_box "Palvorenth - Startup Error" 1 12
launch "$tmp/app/Palvorenth.exe"
check "exit code 0 (was $rc)" is "$rc" 0
check "launcher waited the watch time (${elapsed_ms} ms)" below 1900 "$elapsed_ms"
check "launcher did not wait for the application (${elapsed_ms} ms)" below "$elapsed_ms" 6500
check "application was started" report_has "end"
check "its output is in launcher.log" log_has "stand-in is running"
for _ in $(seq 40); do
    log_has "stand-in failed late" && break
    sleep 0.5
done
check "its later failure is only in the log" log_has "stand-in failed late"
wait "$closer"
check "no message box appeared" is "$(cat "$tmp/closer.rc")" 2

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; launcher output:"
    cat "$tmp/launcher.out"
    exit 1
fi
echo "PASS"

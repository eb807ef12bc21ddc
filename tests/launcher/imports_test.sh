#!/bin/sh
# Checks Palvorenth.exe's headers: kernel32.dll is the only DLL it imports, it is a GUI program,
# and it carries a manifest and a version resource (the launcher's other checks run under Wine).
exe="$1"
objdump=$(command -v x86_64-w64-mingw32-objdump)
if [ -z "$objdump" ]; then
    echo "skipped: x86_64-w64-mingw32-objdump not found"
    exit 77
fi
if [ ! -f "$exe" ]; then
    echo "FAIL: $exe was not built"
    exit 1
fi

headers=$("$objdump" -p "$exe") || exit 1
status=0
fail() {
    echo "FAIL: $1"
    status=1
}

dlls=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imported DLLs: $(echo $dlls)"
[ "$dlls" = "kernel32.dll" ] || fail "expected kernel32.dll as the only imported DLL"

printf '%s\n' "$headers" | grep -q '^Subsystem[[:space:]]*0*2[[:space:]]' || fail "not a GUI-subsystem executable"

# The resource tree's top level lists resource types by number: 3 icon, 14 icon group, 16 version,
# 24 manifest. Its first level below the icon type lists the single images.
resources=$(printf '%s\n' "$headers" | sed -n '/The .rsrc Resource Directory/,$p')
types=$(printf '%s\n' "$resources" | sed -n 's/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
echo "resource types: $types"
for id in 3 e 10 18; do
    case " $types " in
        *" $id "*) ;;
        *) fail "resource type 0x$id missing (0x3 icon, 0xe icon group, 0x10 version, 0x18 manifest)" ;;
    esac
done
icons=$(printf '%s\n' "$resources" | awk '/^[0-9a-f]+   Entry: ID: 0x000003,/ { getline; print }' |
    sed -n 's/.*Name Table:.*IDs: \([0-9]*\).*/\1/p')
[ "$icons" = "5" ] || fail "expected 5 icon images, found '$icons'"

strings -e l "$exe" | grep -qx 'Palvorenth Database Migration & Replication Tool' || fail "FileDescription missing"
strings -e l "$exe" | grep -qx 'Palvorenth.exe' || fail "OriginalFilename missing"
strings -e l "$exe" | grep -qx '2.0.0.0' || fail "version 2.0.0.0 missing"
grep -q 'Microsoft.Windows.Common-Controls' "$exe" || fail "manifest text missing"

[ $status -eq 0 ] && echo "PASS"
exit $status

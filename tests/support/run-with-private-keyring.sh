#!/bin/sh
# Runs a test program against a Secret Service of its own: a private D-Bus session with a
# gnome-keyring-daemon whose keyrings live in a temporary home folder, so the user's own keyring and
# session bus are never touched. When that cannot be set up, the program still runs and its real-store
# tests skip, giving the reason passed in PALVORENTH_KEYRING_SKIP_REASON.
set -u

missing=""
for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    PALVORENTH_KEYRING_SKIP_REASON="not installed:$missing (Debian packages dbus, gnome-keyring)" exec "$@"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

dbus-run-session -- sh -c '
    if printf "palvorenth-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
        PALVORENTH_PRIVATE_KEYRING=1 "$@"
    else
        PALVORENTH_KEYRING_SKIP_REASON="gnome-keyring-daemon did not start on the private session bus" "$@"
    fi' sh "$@"

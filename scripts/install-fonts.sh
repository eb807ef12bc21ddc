#!/usr/bin/env bash
# Installs the desktop program's two text families, which Debian does not package, from npm packages under
# the SIL Open Font Licence: Prompt (TrueType files as published) and IBM Plex Sans Thai (published as WOFF,
# unpacked here to TrueType). The build embeds whatever it finds in the target folder; a family that is
# missing is logged at start and a Thai-capable system font serves instead.
# Usage: install-fonts.sh [TARGET_DIR]   (default /usr/local/share/palvorenth/fonts)
set -euo pipefail

target="${1:-/usr/local/share/palvorenth/fonts}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

prompt_pkg="@expo-google-fonts/prompt@0.4.1"
plex_pkg="@ibm/plex-sans-thai@1.1.0"

if [ -f "$target/Prompt-Regular.ttf" ] && [ -f "$target/IBMPlexSansThai-Bold.ttf" ]; then
    echo "install-fonts: fonts present in $target"
    exit 0
fi

if ! command -v npm >/dev/null; then
    echo "install-fonts: npm not found; skipping (a system font will serve)" >&2
    exit 1
fi
mkdir -p "$target"
(cd "$work" && npm pack --silent "$prompt_pkg" "$plex_pkg" >/dev/null)
mkdir -p "$work/prompt" "$work/plex"
tar xzf "$work"/expo-google-fonts-prompt-*.tgz -C "$work/prompt"
tar xzf "$work"/ibm-plex-sans-thai-*.tgz -C "$work/plex"

for weight in Regular:400Regular Medium:500Medium Bold:700Bold; do
    name="${weight%%:*}"
    folder="${weight##*:}"
    install -m 644 "$work/prompt/package/$folder/Prompt_$folder.ttf" "$target/Prompt-$name.ttf"
    python3 "$here/woff-to-ttf.py" "$work/plex/package/fonts/complete/woff/IBMPlexSansThai-$name.woff" \
        "$target/IBMPlexSansThai-$name.ttf"
done
install -m 644 "$work/prompt/package/LICENSE_FONT" "$target/Prompt-OFL.txt"
install -m 644 "$work/plex/package/LICENSE.txt" "$target/IBMPlexSansThai-OFL.txt"
echo "install-fonts: installed Prompt and IBM Plex Sans Thai into $target"

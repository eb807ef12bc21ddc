#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Palvorenth needs.
# Idempotent and non-interactive; run as root on a fresh machine.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config clang-format python3
    # libraries
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools
    qtkeychain-qt6-dev libsecret-1-dev dbus gnome-keyring
    libpq-dev libmariadb-dev unixodbc-dev unixodbc
    libgtest-dev libgmock-dev googletest
    # test servers and their ODBC drivers
    postgresql-15 postgresql-client-15 mariadb-server mariadb-client
    odbc-postgresql odbc-mariadb
    # launcher cross build
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine
    # headless GUI runs
    xvfb xauth libgl1-mesa-dri fonts-thai-tlwg
    # the desktop program's icon font (its two text families come from install-fonts.sh), and a symbol font
    # for the emoji and signs in its message texts (🌐, ⏱, ✓, 🔄, ☕ ...), which the text families lack
    fonts-fork-awesome fonts-symbola
    # the update check's tests make a throwaway certificate for their HTTPS loopback stub
    openssl
    # the benchmarks read the peak memory of the database tools they race against
    time
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # The MariaDB and PostgreSQL packages try to start system services; the tests start their own servers.
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d
    apt-get install -y -q --no-install-recommends "${missing[@]}"
    rm -f /usr/sbin/policy-rc.d
else
    echo "install-deps: all packages present"
fi

"$(dirname "$0")/register-odbc-drivers.sh"
# Without the text families the program still runs on a Thai-capable system font, so a failure here only warns.
"$(dirname "$0")/install-fonts.sh" || echo "install-deps: warning: text fonts not installed; a system font will serve"

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Safe to run again.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev libqcustomplot-dev libqscintilla2-qt6-dev
  libqt6sql6-sqlite liblua5.1-0-dev libsqlite3-dev libpugixml-dev
  libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc libsodium-dev
  postgresql libsqliteodbc unixodbc unixodbc-dev sqlite3 poppler-utils
  libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev fonts-noto-cjk
  libmodbus-dev socat python3 python3-pymodbus
  python3-serial-asyncio lld xvfb xauth
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

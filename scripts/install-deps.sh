#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libqt6sql6-odbc unixodbc-dev tdsodbc
  libsqliteodbc libsqlite3-dev
  libzip-dev zlib1g-dev libxlsxwriter-dev libpugixml-dev libssl-dev
  libgtest-dev libgmock-dev
  fonts-wqy-microhei qt6-translations-l10n poppler-utils
  sqlite3 zip
  postgresql libqt6sql6-psql libpq-dev pgbouncer
  debhelper dpkg-dev lintian mmdebstrap xvfb xauth x11-utils desktop-file-utils appstream librsvg2-bin
)
exec "$(dirname "$0")/install-missing.sh" "${PKGS[@]}"

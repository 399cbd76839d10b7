#!/usr/bin/env bash
# Installs what the fuzz harnesses need beyond the ordinary build: clang and its libFuzzer and
# sanitizer runtimes (Debian 12 packages), only those that are missing.
set -euo pipefail
PKGS=(clang libclang-rt-14-dev)
exec "$(dirname "$0")/install-missing.sh" "${PKGS[@]}"

#!/usr/bin/env bash
# Checks the Debian package in <folder> as an administrator would use it, on a clean Debian 12 root
# made by mmdebstrap from this machine's own package sources: installs a previous build with apt,
# runs each command's --version, starts the program as a new user under Xvfb until its 登录 window
# shows, and checks that nothing under /usr or /etc changed; the same after the upgrade to the
# package's own build and after its removal and purge, which keep every user's folder.
# The previous build is PREVIOUS_DEB when given, else the same package with a lower version and
# without one shipped file, so that the upgrade has a file to bring to the users' folders.
set -euo pipefail
folder=${1:?usage: check-package.sh <folder with quorvel_*.deb>}
here=$(cd "$(dirname "$0")" && pwd)
current=$(ls "$folder"/quorvel_*.deb | grep -v '~previous' | tail -n 1)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(dpkg-deb -f "$current" Version)
if [ -n "${PREVIOUS_DEB:-}" ]; then
  cp "$PREVIOUS_DEB" "$work/previous.deb"
else
  dpkg-deb -R "$current" "$work/previous"
  sed -i "s/^Version: .*/Version: ${version}~previous/" "$work/previous/DEBIAN/control"
  rm "$work/previous/usr/share/quorvel/ReportCell/7.cll"
  sed -i '\| usr/share/quorvel/ReportCell/7.cll$|d' "$work/previous/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -b "$work/previous" "$work/previous.deb" >/dev/null
fi
cp "$current" "$work/current.deb"
cp "$here/check-package-inside.sh" "$work/inside.sh"

# This machine's package sources, as they are.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && grep -q '^[^#]' "$f" && sources+=("$f")
done

mmdebstrap --variant=apt --include=passwd,xvfb,xauth,x11-utils,ca-certificates \
  --customize-hook="copy-in $work/previous.deb $work/current.deb $work/inside.sh /root" \
  --customize-hook='chroot "$1" bash /root/inside.sh '"'$version'" \
  bookworm /dev/null "${sources[@]}"
echo "package check passed: $(basename "$current")"

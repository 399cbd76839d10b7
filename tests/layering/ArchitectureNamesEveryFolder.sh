#!/bin/sh
# The layout table of docs/architecture.md is the map of the code: a row for every folder under src/,
# and no row naming a folder under src/ that is gone. Prints each difference and fails when there is one.
root="$1"
page="$root/docs/architecture.md"
[ -f "$page" ] || { echo "no $page"; exit 1; }
rows=$(grep -oE '^\| `src/[^`]*`' "$page" | sed -E 's/^\| `//; s/`$//; s:/$::' | sort -u)
folders=$(cd "$root" && find src -mindepth 1 -type d | sort -u)
unnamed=$(printf '%s\n' "$folders" | grep -vxF "$rows")
gone=$(printf '%s\n' "$rows" | grep -vxF "$folders")
[ -z "$unnamed" ] || printf 'a folder without a row in docs/architecture.md: %s\n' $unnamed
[ -z "$gone" ] || printf 'a row of docs/architecture.md names no folder: %s\n' $gone
[ -z "$unnamed$gone" ]

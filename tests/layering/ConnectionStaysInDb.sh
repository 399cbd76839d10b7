#!/bin/sh
# How the gateway reaches the database (the dialect's link: the connection and the ODBC server) is
# the gateway's own: code outside src/db asks the dialect's members for what it wants to know, never
# by which road the database is reached. Prints each place outside src/db (and the gateway's own
# tests) that reads the link and fails when there is one.
root="$1"
found=$(find "$root/src" "$root/bench" "$root/tools" "$root/fuzz" "$root/tests" \
    \( -path "$root/src/db" -o -path "$root/tests/db" -o -path "$root/tests/layering" \) -prune -o \
    \( -name '*.h' -o -name '*.cpp' \) -print 2>/dev/null |
  xargs grep -nE 'DialectLink|ConnectionOf|OdbcServerOf|Connection::(File|Odbc|Libpq)|odbcServer|\(\)\.link\b|\.connection ==' 2>/dev/null)
[ -z "$found" ] || { echo "$found"; exit 1; }

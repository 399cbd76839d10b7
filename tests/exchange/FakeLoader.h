#pragma once
#include <QByteArray>

// A stand-in for SQL*Loader, run through LoaderProcess. It records its arguments, the mode and
// text of its parameter file and the control file in $FAKE_LOADER_OUT; with $FAKE_LOADER_DB it
// loads the infile into the control file's table of that SQLite file with the sqlite3 shell
// (which waits on no lock: a table the program holds locked fails the load), turning "null" and
// the escapes back as the control file's field expressions do. It logs the rows loaded as the
// real loader does (or the number in $FAKE_LOADER_LOGGED); like the real loader it keeps the
// blanks around a field. $FAKE_LOADER_BAD writes a bad file and ends with the warning status 2;
// $FAKE_LOADER_EXIT ends at the login with that exit status; $FAKE_LOADER_KILL kills the loader;
// $FAKE_LOADER_WAIT_FOR=<file> makes it write <file>.asked first and wait until <file> exists (a
// minute at most).
inline const QByteArray kFakeLoader = R"sh(#!/bin/sh
out="$FAKE_LOADER_OUT"
printf '%s\n' "$@" > "$out/args"
par="${1#parfile=}"
stat -c %a "$par" > "$out/mode"
cp "$par" "$out/par"
value() { sed -n "s/^$1='\(.*\)'$/\1/p" "$par"; }
ctl=$(value control)
log=$(value log)
cp "$ctl" "$out/ctl"
if [ -n "$FAKE_LOADER_WAIT_FOR" ]; then
    : > "$FAKE_LOADER_WAIT_FOR.asked"
    i=0
    while [ ! -e "$FAKE_LOADER_WAIT_FOR" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
fi
[ -n "$FAKE_LOADER_KILL" ] && kill -9 $$
if [ -n "$FAKE_LOADER_EXIT" ]; then
    echo "ORA-01017: invalid username/password; logon denied" > "$log"
    exit "$FAKE_LOADER_EXIT"
fi
[ -n "$FAKE_LOADER_BAD" ] && echo rejected > "$(value bad)" && status=2
tr -d '\r' < "$ctl" > "$out/control"
infile=$(sed -n "s/^infile '\(.*\)'$/\1/p" "$out/control")
table=$(sed -n 's/^append into table //p' "$out/control")
iconv -f GBK -t UTF-8 "$infile" | tr -d '\r' | sed 's/|$//' > "$out/data" || exit 1
if [ -n "$FAKE_LOADER_DB" ]; then
    sqlite3 -bail "$FAKE_LOADER_DB" ".mode ascii" ".separator | \\n" ".import $out/data $table" || exit 1
    for c in $(sed -n '/^($/,$p' "$out/control" | sed 1d | cut -d' ' -f1); do
        sqlite3 -bail "$FAKE_LOADER_DB" "update $table set $c = case when $c = 'null' then NULL else \
replace(replace(replace($c, char(1), '|'), char(2), char(10)), char(3), char(13)) end" || exit 1
    done
fi
echo "  ${FAKE_LOADER_LOGGED:-$(grep -c '' "$out/data")} Rows successfully loaded." > "$log"
exit "${status:-0}"
)sh";

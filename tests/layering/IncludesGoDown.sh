#!/bin/sh
# The folders include only downward. The platform knows no spreadsheet, the book knows none of its
# file formats and no screen, the formats know no screen. A window folder includes the shared one
# (common) and the model, never another window folder nor the registry above them (the shared one
# includes no window folder at all); only the program above them includes a window. Prints each
# include that points up or aside and fails when there is one.
src="$1"
up() {  # up FOLDER-GLOB PATTERN: the includes in the folder's own files that match the pattern
  grep -nE "^#include \"($2)/" $1 2>/dev/null
}
found=$(
  up "$src/platform/*.h $src/platform/*.cpp $src/platformui/*.h $src/platformui/*.cpp" 'cell|cellui'
  up "$src/cell/*.h $src/cell/*.cpp" 'cell/io|cellui|platformui'
  up "$src/cell/io/*.h $src/cell/io/*.cpp" 'cellui|platformui'
  for dir in "$src"/windows/*/; do
    folder=$(basename "$dir")
    others=$(for d in "$src"/windows/*/; do
      b=$(basename "$d")
      [ "$b" = "$folder" ] || [ "$b" = common ] || echo "$b"
    done | paste -sd '|' -)
    [ -z "$others" ] || up "$dir*.h $dir*.cpp" "windows/($others)"
    grep -nE '^#include "windows/[^/"]*"' $dir*.h $dir*.cpp 2>/dev/null
  done
  below=$(find "$src" \( -path "$src/windows" -o -path "$src/app" \) -prune -o \
    -path "$src/*/*" \( -name '*.h' -o -name '*.cpp' \) -print)
  up "$below" 'windows'
)
[ -z "$found" ] || { echo "$found"; exit 1; }

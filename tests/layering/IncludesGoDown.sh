#!/bin/sh
# The folders of the spreadsheet and the platform include only downward: the platform knows no
# spreadsheet, the book knows none of its file formats and no screen, the formats know no screen.
# Prints each include that points up and fails when there is one.
src="$1"
up() {  # up FOLDER-GLOB PATTERN: the includes in the folder's own files that match the pattern
  grep -nE "^#include \"($2)/" $1 2>/dev/null
}
found=$(
  up "$src/platform/*.h $src/platform/*.cpp $src/platformui/*.h $src/platformui/*.cpp" 'cell|cellui'
  up "$src/cell/*.h $src/cell/*.cpp" 'cell/io|cellui|platformui'
  up "$src/cell/io/*.h $src/cell/io/*.cpp" 'cellui|platformui'
)
[ -z "$found" ] || { echo "$found"; exit 1; }

#!/bin/sh
# The folders include only downward. The platform knows no spreadsheet, the book knows none of its
# file formats and no screen, the formats know no screen. The windows' folders stand in the order
# of $windows, lowest first, each including none above it (the shared one none of the others);
# only the program above them includes a window. Prints each include that points up and fails
# when there is one.
src="$1"
windows="common codes audit query exchange testdatamaker entry"
up() {  # up FOLDER-GLOB PATTERN: the includes in the folder's own files that match the pattern
  grep -nE "^#include \"($2)/" $1 2>/dev/null
}
found=$(
  up "$src/platform/*.h $src/platform/*.cpp $src/platformui/*.h $src/platformui/*.cpp" 'cell|cellui'
  up "$src/cell/*.h $src/cell/*.cpp" 'cell/io|cellui|platformui'
  up "$src/cell/io/*.h $src/cell/io/*.cpp" 'cellui|platformui'
  rest=$windows
  for folder in $windows; do
    rest=${rest#"$folder"}; rest=${rest# }
    [ -z "$rest" ] || up "$src/windows/$folder/*.h $src/windows/$folder/*.cpp" "windows/($(echo $rest | tr ' ' '|'))"
  done
  below=$(find "$src" \( -path "$src/windows" -o -path "$src/app" \) -prune -o \
    -path "$src/*/*" \( -name '*.h' -o -name '*.cpp' \) -print)
  up "$below" 'windows'
)
[ -z "$found" ] || { echo "$found"; exit 1; }

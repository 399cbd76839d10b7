#!/bin/sh
# The clerk is told at the window's edge: the windows, the program's forms and the message seam
# show boxes; the model (the gateway and every folder built on the model part alone) hands back
# what failed and shows none. Some routines name their own message to the clerk, and tell it
# themselves: they are listed below, each by its file and the words of its box. Prints every other
# place outside the window layers that shows a box, or has a trap show one, and fails when there is
# one.
root="$1"
outside_windows() {
  find "$root/src" \
    \( -path "$root/src/windows" -o -path "$root/src/app" -o -path "$root/src/appui" -o -path "$root/src/platformui" \
       -o -path "$root/src/unitpickers" -o -path "$root/src/cellui" -o -path "$root/src/upgrade" $1 \) -prune -o \
    \( -name '*.h' -o -name '*.cpp' \) -print 2>/dev/null
}
boxes=$(outside_windows |
  xargs grep -HnE 'ShowMsg\(|ShowMessageBox\(|ShowReadFailure\(|TellFailure\(|QMessageBox' 2>/dev/null |
  sed "s|^$root/||" |
  grep -vE '^src/platform/MessageBox\.(h|cpp):' |
  grep -vE '^src/appcore/(Messages|ErrorTrap|Globals)\.(h|cpp):' |
  grep -vE '^src/db/DBTable\.(h|cpp):[0-9]+:.*(ShowReadFailure\(const QString& message\)|ShowMsg\(message, kMsgKindError\)|Shows a caller)' |
  grep -vE '^src/db/DBTable\.cpp:[0-9]+:.*ACCESS不支持的语法' |
  grep -vE '^src/db/TableSetup\.cpp:[0-9]+:.*(建库脚本不存在，请重新安装或升级|执行脚本getOldUnit遇到问题，请联系技术支持)' |
  grep -vE '^src/db/RefCaches\.h:[0-9]+:.*(ShowReadFailure\(failMessage\)|TellFailure\(readWhy\))' |
  grep -vE '^src/units/UnitTree\.cpp:[0-9]+:.*(ShowReadFailure\(kUnitReadError\)|TellFailure\(readWhy\))' |
  grep -vE '^src/formula/UnitDataStore\.cpp:[0-9]+:.*取单位信息出错' |
  grep -vE '^src/framework/StatisticsTemplates\.cpp:[0-9]+:.*ShowMsg\(missing\)')
# A logged trap shows its box only at a window's edge and in the routines that tell their own
# failures: the gateway's, the caches', the reading of main.ini and the making of a folder.
traps=$(outside_windows |
  xargs grep -HnE 'TrapReport::(LogAndShow|ShowOnly)' 2>/dev/null |
  sed "s|^$root/||" |
  grep -vE '^src/appcore/(ErrorTrap\.(h|cpp)|Messages\.cpp|Settings\.cpp):' |
  grep -vE '^src/db/(DBTable|DBConnect|RefCaches)\.(h|cpp):')
# The words of a failure travel with it (a why, the gateway's failure record), not through the
# trap's global record of the last error, which only the traps and the gateway read.
side=$(find "$root/src" \( -path "$root/src/db" -o -path "$root/src/appcore" \) -prune -o \( -name '*.h' -o -name '*.cpp' \) -print 2>/dev/null |
  xargs grep -HnE 'gErrMsg' 2>/dev/null |
  sed "s|^$root/||" |
  grep -vE ':[0-9]+: *gErrMsg = ')
found=$(printf '%s\n%s\n%s' "$boxes" "$traps" "$side" | sed '/^$/d')
[ -z "$found" ] || { echo "$found"; exit 1; }

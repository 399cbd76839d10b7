#!/bin/sh
# The clerk is told at the window's edge: the windows, the program's forms and the message seam
# show boxes; the model (the gateway and every folder built on the model part alone) hands back
# what failed and shows none. Some routines name their own message to the clerk, and tell it
# themselves: they are listed below, each by its file and the words of its box. Prints every other
# place outside the window layers that shows a box and fails when there is one.
# The formula engine, the report framework and the statistics hand the words of a caught error
# back (ModelTrap, CaughtFailures): a trap there that shows its box is printed too.
root="$1"
found=$(find "$root/src" \
    \( -path "$root/src/windows" -o -path "$root/src/app" -o -path "$root/src/appui" -o -path "$root/src/platformui" \
       -o -path "$root/src/unitpickers" -o -path "$root/src/cellui" -o -path "$root/src/upgrade" \) -prune -o \
    \( -name '*.h' -o -name '*.cpp' \) -print 2>/dev/null |
  xargs grep -HnE 'ShowMsg\(|ShowMessageBox\(|ShowReadFailure\(|QMessageBox' 2>/dev/null |
  sed "s|^$root/||" |
  grep -vE '^src/platform/MessageBox\.(h|cpp):' |
  grep -vE '^src/appcore/(Messages|ErrorTrap|Globals)\.(h|cpp):' |
  grep -vE '^src/db/DBTable\.(h|cpp):[0-9]+:.*(ShowReadFailure\(const QString& message\)|ShowMsg\(message, kMsgKindError\)|Shows a caller)' |
  grep -vE '^src/db/DBTable\.cpp:[0-9]+:.*ACCESS不支持的语法' |
  grep -vE '^src/db/TableSetup\.cpp:[0-9]+:.*(建库脚本不存在，请重新安装或升级|执行脚本getOldUnit遇到问题，请联系技术支持)' |
  grep -vE '^src/db/RefCaches\.h:[0-9]+:.*ShowReadFailure\(failMessage\)' |
  grep -vE '^src/units/UnitTree\.cpp:[0-9]+:.*ShowReadFailure\(kUnitReadError\)' |
  grep -vE '^src/formula/UnitDataStore\.cpp:[0-9]+:.*取单位信息出错' |
  grep -vE '^src/framework/StatisticsTemplates\.cpp:[0-9]+:.*ShowMsg\(missing\)')
trapsShown=$(grep -rnE 'TrapReport::(LogAndShow|ShowOnly)' "$root/src/formula" "$root/src/framework" "$root/src/statistics" \
    2>/dev/null | sed "s|^$root/||")
found=$(printf '%s\n%s' "$found" "$trapsShown" | sed '/^$/d')
[ -z "$found" ] || { echo "$found"; exit 1; }

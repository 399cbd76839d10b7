#!/usr/bin/env bash
# Run inside the clean root by check-package.sh: the administrator's and the users' steps.
set -euo pipefail
version=$1
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -y -q -o Dpkg::Options::=--force-confold "$@" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }; }
fail() { echo "FAILED: $*" >&2; exit 1; }

# What lies under /usr and /etc: every file and link with its size, time and mode. The caches that
# dpkg's triggers refresh for the menus are the system's, not the program's.
snapshot() {
  find /usr /etc -xdev \( -type f -o -type l \) -printf '%p\t%s\t%T@\t%m\n' |
    grep -v -e '/icon-theme.cache' -e '/mimeinfo.cache' -e '^/etc/ld.so.cache' | sort
}

# Each command prints the installed package's version (a repacked previous build adds a suffix to it).
commands=(quorvel quorvel-upgrade quorvel-topg quorvel-mkdemo quorvel-cipher)
versions() {
  local installed
  installed=$(dpkg-query -W -f='${Version}' quorvel)
  [[ $installed == "$1" ]] || fail "quorvel $installed is installed, not $1"
  for c in "${commands[@]}"; do
    out=$("$c" --version) || fail "$c --version"
    [[ $out == "$c "* && $installed == "${out#"$c "}"* ]] || fail "$c --version says '$out' of the package $installed"
    "$c" --help >/dev/null || fail "$c --help"
  done
}

# Starts the program from the menu entry's command as the user under Xvfb and waits until its
# 登录 window shows (a window search by name), then ends it.
start_until_login() {
  local user=$1 display=$2
  local exec
  exec=$(sed -n 's/^Exec=//p' /usr/share/applications/quorvel.desktop)
  runuser -u "$user" -- env HOME="/home/$user" bash -c "
    Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb-$user.log 2>&1 &
    xvfb=\$!
    for i in \$(seq 100); do xwininfo -display :$display -root >/dev/null 2>&1 && break; sleep 0.1; done
    DISPLAY=:$display LANG=C.UTF-8 $exec >/tmp/quorvel-$user.log 2>&1 &
    program=\$!
    shown=
    for i in \$(seq 120); do
      if xwininfo -display :$display -root -tree 2>/dev/null | grep -q '\"登录\"'; then shown=1; break; fi
      kill -0 \$program 2>/dev/null || break
      sleep 0.5
    done
    kill \$program 2>/dev/null; wait \$program 2>/dev/null || true
    kill \$xvfb; wait \$xvfb 2>/dev/null || true
    [ -n \"\$shown\" ] || { cat /tmp/quorvel-$user.log; exit 1; }
  " || fail "the 登录 window of $user did not show"
  echo "the 登录 window showed for $user"
}
# No server answers here: each user brings the demo's database into his folder before his first start,
# as a clerk moving his database in would (the shipped empty file lacks the inventory system's tables).
bring_demo_database() {
  runuser -u "$1" -- bash -c 'quorvel-mkdemo ~/demo >/dev/null && mkdir -p ~/.local/share/Quorvel/db &&
    cp ~/demo/db/Quorvel.db ~/.local/share/Quorvel/db/' || fail "the demo database of $1"
}
ini_value() { sed -n "s/^$2=//p" "/home/$1/.local/share/Quorvel/main.ini" | tr -d '\r'; }

mkdir -p -m 1777 /tmp/.X11-unix
# The previous build, and the machine's settings as an administrator sets them for his province.
apt_get install /root/previous.deb
versions "${version}~previous"
cat >>/etc/quorvel/main.ini <<'INI'
[db]
servername=db.province.example
ConnectionTimeout=20
INI
useradd -m clerk1
useradd -m clerk2
bring_demo_database clerk1
bring_demo_database clerk2
before=$(snapshot)
start_until_login clerk1 91
[ "$(snapshot)" == "$before" ] || fail "the first start wrote under /usr or /etc: $(diff <(echo "$before") <(snapshot))"
[ "$(ini_value clerk1 servername)" == db.province.example ] || fail "the machine's server is not clerk1's"
[ "$(ini_value clerk1 ConnectionTimeout)" == 20 ] || fail "the machine's time-out is not clerk1's"
[ ! -e /home/clerk1/.local/share/Quorvel/ReportCell/7.cll ] || fail "the previous build ships 7.cll"
sed -i 's/^CurrOperator=.*/CurrOperator=clerk one/' /home/clerk1/.local/share/Quorvel/main.ini
echo "entered" >/home/clerk1/.local/share/Quorvel/mine.txt

# The upgrade keeps the administrator's settings and the users' folders.
apt_get install /root/current.deb
versions "$version"
grep -q '^servername=db.province.example' /etc/quorvel/main.ini || fail "the upgrade lost the machine's settings"
[ "$(ini_value clerk1 CurrOperator)" == "clerk one" ] || fail "the upgrade lost clerk1's settings"
before=$(snapshot)
start_until_login clerk1 92
[ -L /home/clerk1/.local/share/Quorvel/ReportCell/7.cll ] || fail "clerk1's folder did not take the new file"
[ "$(ini_value clerk1 CurrOperator)" == "clerk one" ] || fail "the start after the upgrade lost clerk1's settings"
start_until_login clerk2 93
[ "$(ini_value clerk2 servername)" == db.province.example ] || fail "the machine's server is not clerk2's"
[ "$(snapshot)" == "$before" ] || fail "a start after the upgrade wrote under /usr or /etc: $(diff <(echo "$before") <(snapshot))"

# Removal keeps the users' folders and the machine's settings; purge takes only what the package owns.
owned=$(dpkg-query -L quorvel; echo /etc/quorvel/main.ini)
apt_get remove quorvel
[ -f /etc/quorvel/main.ini ] || fail "removal took the machine's settings"
apt_get purge quorvel
[ ! -e /etc/quorvel/main.ini ] || fail "purge left the machine's settings"
for u in clerk1 clerk2; do
  [ -f "/home/$u/.local/share/Quorvel/main.ini" ] && [ -s "/home/$u/.local/share/Quorvel/db/Quorvel.db" ] ||
    fail "removal took $u's folder"
done
[ "$(cat /home/clerk1/.local/share/Quorvel/mine.txt)" == entered ] || fail "removal took clerk1's file"
expected=$(echo "$before" | awk -F'\t' 'NR==FNR { owned[$0] = 1; next } !($1 in owned)' <(echo "$owned") -)
[ "$(snapshot)" == "$expected" ] || fail "purge changed more than the package's files: $(diff <(echo "$expected") <(snapshot))"
echo "inside the clean root: all checks passed"

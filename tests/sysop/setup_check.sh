#!/bin/sh
# Follows the sysop's guide's set-up of the service as a sysop would, on the loopback: runs its
# commands as they stand there (taken from docs/sysop.md itself, between the `sysop-check` marks),
# with other port numbers, then starts each super-server in the foreground as a child of its
# own (openbsd-inetd, xinetd, systemd-socket-activate, and sshd on a config of its own), calls
# each port with a telnet client that types a whole application, runs the guide's door script
# under a board of its own that hands it the caller's raw telnet socket on standard input and
# output, and cleans up after itself:
# the user, the directory, the installed files and every process it started. The machine's own
# services and configuration are not touched. Needs root; otherwise, and on a machine that has
# an orvapp user or /srv/orvapp already, it says why it is skipped and succeeds.
#
#   sh tests/sysop/setup_check.sh        (from the source tree, after the build at build/)
#   sh tests/sysop/setup_check.sh --where-installed
#
# `make sysop-check` installs what the check needs (tests/install_deps.sh sysop) and runs it
# plainly: a super-server or sshd missing then is a failure. With --where-installed, as
# `make test` runs it, a machine without them skips the check with a line that names what is
# missing, and succeeds.
# The last line is "sysop: N passed, M failed"; the status is 1 when any check failed.
set -u
where_installed=0
case ${1:-} in
  --where-installed) where_installed=1 ;;
  "") ;;
  *)
    echo "usage: sh tests/sysop/setup_check.sh [--where-installed]" >&2
    exit 2
    ;;
esac
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
guide=$source_tree/docs/sysop.md
caller=$source_tree/tests/sysop/caller.py
board=$source_tree/tests/sysop/board.py
# openbsd-inetd's program where tests/install_deps.sh leaves it (the package conflicts with
# xinetd, so it is not installed).
cached_inetd=/var/cache/orvapp-tests/openbsd-inetd/root/usr/sbin/inetd
applications=/srv/orvapp/applications
passed=0
failed=0

say() { echo "sysop: $*"; }
finish() {
  say "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}
skip() {
  say "skipped: $*"
  finish
}
check() {
  name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    say "ok: $name"
  else
    failed=$((failed + 1))
    say "FAILED: $name"
  fi
}

[ "$(id -u)" -eq 0 ] || skip "needs root (it makes the orvapp user and /srv/orvapp, and takes them away again)"
for tool in python3 runuser useradd systemd-socket-activate; do
  command -v "$tool" >/dev/null 2>&1 || skip "no $tool (tests/install_deps.sh sysop installs it)"
done
if id orvapp >/dev/null 2>&1 || [ -e /srv/orvapp ] || [ -e /usr/local/bin/orvapp ] ||
  [ -e /usr/local/bin/orvapp-telnet ] || [ -e /usr/local/bin/orvapp-ssh ] ||
  [ -e /usr/local/bin/orvapp-door ]; then
  skip "this machine has an orvapp user, /srv/orvapp or orvapp in /usr/local/bin already: left alone"
fi
[ -x "$source_tree/build/orvapp" ] || skip "build/orvapp is not built"
if [ "$where_installed" -eq 1 ]; then
  absent=""
  command -v xinetd >/dev/null 2>&1 || absent="$absent xinetd"
  [ -x /usr/sbin/sshd ] || absent="$absent sshd"
  command -v ssh >/dev/null 2>&1 || absent="$absent ssh"
  command -v telnet >/dev/null 2>&1 || absent="$absent telnet"
  [ -x "$cached_inetd" ] ||
    dpkg-query -W -f='${Status}' openbsd-inetd 2>/dev/null | grep -q "install ok installed" ||
    absent="$absent openbsd-inetd"
  [ -z "$absent" ] ||
    skip "not installed here:$absent (make sysop-check installs them and runs the check)"
fi

work=$(mktemp -d /tmp/orvapp-sysop-XXXXXX)
made_run_sshd=0
started=""  # the process groups started, each led by the process whose id is here

# Whether the process runs (is there and not yet a zombie).
running() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
# Ends a process group started here: SIGTERM, up to 5 s, then SIGKILL; the leader reaped.
end_group() {
  kill -TERM "-$1" 2>/dev/null
  n=0
  while running "$1" && [ $n -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  kill -KILL "-$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# Stops every process group started and takes away all that the set-up made.
clean_up() {
  for leader in $started; do end_group "$leader"; done
  # The callers' programs run as the user; none may be left to hold it.
  end_user_processes
  if id orvapp >/dev/null 2>&1; then userdel orvapp 2>/dev/null; fi
  if getent group orvapp >/dev/null 2>&1; then groupdel orvapp 2>/dev/null; fi
  rm -rf /srv/orvapp
  if [ -f "$source_tree/build/install_manifest.txt" ]; then
    # The manifest's last line has no line end.
    while IFS= read -r installed || [ -n "$installed" ]; do
      case $installed in /usr/local/*) rm -f "$installed" ;; esac
    done <"$source_tree/build/install_manifest.txt"
  fi
  rm -f /usr/local/bin/orvapp-telnet /usr/local/bin/orvapp-ssh /usr/local/bin/orvapp-door
  [ "$made_run_sshd" -eq 1 ] && rmdir /run/sshd 2>/dev/null
  rm -rf "$work"
}
# Ends what still runs as the user orvapp, each by its id (a session still going at the end).
end_user_processes() {
  uid=$(id -u orvapp 2>/dev/null) || return 0
  for status in /proc/[0-9]*/status; do
    if awk -v uid="$uid" '$1 == "Uid:" && $2 == uid { found = 1 } END { exit !found }' "$status" 2>/dev/null; then
      pid=${status#/proc/}
      kill -KILL "${pid%/status}" 2>/dev/null
    fi
  done
}
trap 'clean_up' EXIT
trap 'exit 1' INT TERM HUP

# The guide's block after the mark <!-- sysop-check: NAME -->, its indent taken off.
block() {
  awk -v mark="<!-- sysop-check: $1 -->" '
    found == 0 && index($0, mark) { found = 1; next }
    found == 1 && /^ *```/ { indent = index($0, "```") - 1; found = 2; next }
    found == 2 && substr($0, indent + 1, 3) == "```" { exit }
    found == 2 { print substr($0, indent + 1) }
  ' "$guide"
}

# Free ports on the loopback, in place of the guide's 2323 (code page 437), 2324 (UTF-8), and
# one each for sshd and the board.
set -- $(python3 -c '
import socket
s = [socket.socket() for _ in range(4)]
for x in s: x.bind(("127.0.0.1", 0))
print(" ".join(str(x.getsockname()[1]) for x in s))')
cp437_port=$1
utf8_port=$2
ssh_port=$3
board_port=$4
# A block of the guide with its ports replaced by the free ones.
on_free_ports() { sed -e "s/2323/$cp437_port/g" -e "s/2324/$utf8_port/g"; }

# Starts a command (a shell line) as the leader of a process group of its own, its output in
# the file; its id is kept for the clean-up.
start() {
  log=$1
  shift
  setsid sh -c 'echo $$ >"$0.pid"; exec "$@"' "$work/$log" "$@" >"$work/$log" 2>&1 </dev/null &
  n=0
  while [ ! -s "$work/$log.pid" ] && [ $n -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  started="$started $(cat "$work/$log.pid")"
}
stop() {
  end_group "$(cat "$work/$1.pid")"
  started=$(echo "$started" | sed "s/ $(cat "$work/$1.pid")\b//")
}
# Waits until something listens on the loopback port.
wait_for_port() {
  python3 -c '
import socket, sys, time
deadline = time.monotonic() + 5
while time.monotonic() < deadline:
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.05)
sys.exit(1)' "$1"
}

# The applications saved so far, and whether one more is there, whole, owned by the user.
saved_count() { ls "$applications" 2>/dev/null | grep -c '^ORV-PPE-.*\.APP$'; }
one_more_saved() {
  before=$1
  [ "$(saved_count)" -eq $((before + 1)) ] || return 1
  newest=$(ls -t "$applications"/ORV-PPE-*.APP | head -n 1)
  [ "$(stat -c %U "$newest")" = orvapp ] || return 1
  [ "$(wc -l <"$newest")" -eq 17 ] || return 1
  grep -q 'Quill filled this to be a PPE CODER' "$newest" &&
    grep -q '(555) 123-4567' "$newest"
}
# Calls the port: the menu in the encoding, and with "save" (or "save-resized", window reports
# sent between keys) a whole application saved.
call() {
  port=$1
  encoding=$2
  before=$(saved_count)
  python3 "$caller" telnet 127.0.0.1 "$port" "$encoding" ${3:-} || return 1
  [ -z "${3:-}" ] || one_more_saved "$before"
}

# ---- The set-up: the program, the user, the directory, the script ----
check "the install commands" sh -e -c "cd '$source_tree' && $(block install)"
check "the script" sh -e -c "$(block scripts)"
check "the applications directory is the user's" \
  sh -c "[ \"\$(stat -c %U:%a $applications)\" = orvapp:750 ]"
check "the door script" sh -e -c "$(block door)"

# ---- systemd-socket-activate: the try-out line, as the user ----
start try sh -c "$(block try | sed -n 1p | on_free_ports)"
start try-utf8 sh -c "$(block try | sed -n 2p | on_free_ports)"
if wait_for_port "$cp437_port" && wait_for_port "$utf8_port"; then
  check "systemd-socket-activate: code page 437, an application saved" call "$cp437_port" cp437 save
  check "systemd-socket-activate: --utf8" call "$utf8_port" utf8
else
  check "systemd-socket-activate listens" false
  cat "$work/try" "$work/try-utf8"
fi
stop try
stop try-utf8

# ---- systemd's units: as the guide has them, verified (there may be no systemd to run them) ----
mkdir "$work/units"
block systemd | awk -v dir="$work/units" '
  /^# \/etc\/systemd\/system\// { file = dir "/" substr($0, length("# /etc/systemd/system/") + 1); next }
  file != "" { print > file }'
check "systemd: both ports' units verify" \
  systemd-analyze verify --man=no "$work/units/orvapp.socket" "$work/units/orvapp@.service" \
  "$work/units/orvapp-utf8.socket" "$work/units/orvapp-utf8@.service"
check "systemd: the UTF-8 port's units are the other port's with --utf8" sh -c "
  grep -q '^ListenStream=127.0.0.1:2324\$' '$work/units/orvapp-utf8.socket' &&
    grep -q '^ExecStart=/usr/local/bin/orvapp-telnet --utf8\$' '$work/units/orvapp-utf8@.service'"

# ---- openbsd-inetd: the guide's inetd.conf lines, the service names as their ports ----
inetd=""
if [ -x "$cached_inetd" ]; then
  inetd=$cached_inetd
elif dpkg-query -W -f='${Status}' openbsd-inetd 2>/dev/null | grep -q "install ok installed"; then
  inetd=/usr/sbin/inetd
fi
if [ -n "$inetd" ]; then
  block services | on_free_ports >"$work/services"
  block inetd >"$work/inetd.conf"
  while read -r name port; do
    sed -i "s|^127\.0\.0\.1:$name |127.0.0.1:${port%/tcp} |" "$work/inetd.conf"
  done <"$work/services"
  start inetd "$inetd" -i "$work/inetd.conf"
  if wait_for_port "$cp437_port" && wait_for_port "$utf8_port"; then
    check "inetd: code page 437, an application saved" call "$cp437_port" cp437 save
    check "inetd: --utf8" call "$utf8_port" utf8
  else
    check "inetd listens" false
    cat "$work/inetd"
  fi
  stop inetd
else
  check "openbsd-inetd's program is there (tests/install_deps.sh sysop)" false
fi

# ---- Moving to xinetd: the guide's removal of the inetd lines, on a copy of an inetd.conf ----
{
  echo "# a line of the machine's own"
  echo "discard stream tcp nowait root internal"
  block inetd
} >"$work/inetd-moved.conf"
check "moving to xinetd: the orvapp lines out of inetd.conf, the others kept" sh -c "
  $(block inetd-remove | sed "s|/etc/inetd.conf|$work/inetd-moved.conf|") &&
    ! grep -q orvapp '$work/inetd-moved.conf' && [ \$(wc -l <'$work/inetd-moved.conf') -eq 2 ]"

# ---- xinetd: the guide's /etc/xinetd.d/orvapp as its only configuration ----
if command -v xinetd >/dev/null 2>&1; then
  block xinetd | on_free_ports >"$work/xinetd.conf"
  start xinetd xinetd -dontfork -f "$work/xinetd.conf"
  if wait_for_port "$cp437_port" && wait_for_port "$utf8_port"; then
    check "xinetd: code page 437, an application saved" call "$cp437_port" cp437 save
    check "xinetd: --utf8" call "$utf8_port" utf8
    if command -v telnet >/dev/null 2>&1; then
      before=$(saved_count)
      check "xinetd: inetutils-telnet on the --utf8 port, an application saved" sh -c "
        TERM=xterm-256color python3 '$caller' command utf8 save -- telnet 127.0.0.1 $utf8_port &&
          [ \$(ls $applications | grep -c '^ORV-PPE-') -eq $((before + 1)) ]"
    fi
  else
    check "xinetd listens" false
    cat "$work/xinetd"
  fi
  stop xinetd
else
  check "xinetd is installed (tests/install_deps.sh sysop)" false
fi

# ---- sshd: the guide's user lines and Match block, on a config of the check's own ----
if [ -x /usr/sbin/sshd ] && command -v ssh >/dev/null 2>&1; then
  check "the SSH user's commands" sh -e -c "$(block ssh-user)"
  check "the user may write only the applications directory" sh -c "
    runuser -u orvapp -- test -w $applications &&
      ! runuser -u orvapp -- test -w /srv/orvapp &&
      ! runuser -u orvapp -- test -w /srv/orvapp/.ssh &&
      ! runuser -u orvapp -- test -w /srv/orvapp/.ssh/authorized_keys &&
      [ \"\$(stat -c %U:%a /srv/orvapp/.ssh/authorized_keys)\" = root:644 ]"
  ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$work/caller_key"
  cat "$work/caller_key.pub" >>/srv/orvapp/.ssh/authorized_keys
  if [ ! -d /run/sshd ]; then
    mkdir -p /run/sshd
    made_run_sshd=1
  fi
  {
    echo "Port $ssh_port"
    echo "ListenAddress 127.0.0.1"
    echo "HostKey $work/host_key"
    echo "PidFile $work/sshd-own.pid"
    echo "UsePAM no"
    echo "PasswordAuthentication no"
    echo "KbdInteractiveAuthentication no"
    block sshd
  } >"$work/sshd_config"
  start sshd /usr/sbin/sshd -D -e -f "$work/sshd_config"
  ssh_options="-F /dev/null -i $work/caller_key -p $ssh_port -o BatchMode=yes -o LogLevel=ERROR"
  ssh_options="$ssh_options -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
  if wait_for_port "$ssh_port"; then
    before=$(saved_count)
    check "ssh: the caller's terminal in UTF-8, an application saved" sh -c "
      env -u LANG -u LC_ALL TERM=xterm-256color python3 '$caller' command utf8 save -- \
        timeout 20 ssh -tt $ssh_options orvapp@127.0.0.1 && [ \$(ls $applications | grep -c '^ORV-PPE-') -eq $((before + 1)) ]"
    # orvapp runs instead of the command, on a line that ends after a second: its menu, no id.
    sleep 1 | timeout 10 ssh -T $ssh_options orvapp@127.0.0.1 id >"$work/ssh-id" 2>&1
    check "ssh: a command of the caller's own is not run" sh -c "
      grep -q 'PPE CODER' '$work/ssh-id' && ! grep -q uid= '$work/ssh-id'"
    timeout 10 ssh -N -T $ssh_options -o ExitOnForwardFailure=yes \
      -R 127.0.0.1:0:127.0.0.1:$ssh_port orvapp@127.0.0.1 </dev/null >"$work/ssh-forward" 2>&1
    check "ssh: no port forwarding" grep -q 'forwarding failed' "$work/ssh-forward"
  else
    check "sshd listens" false
  fi
  stop sshd
  [ "$failed" -eq 0 ] || cat "$work/sshd"
else
  check "openssh-server and openssh-client are installed (tests/install_deps.sh sysop)" false
fi

# ---- A board that hands the door the caller's raw telnet socket on standard input ----
start board python3 "$board" "$board_port" orvapp /usr/local/bin/orvapp-door %f
if wait_for_port "$board_port"; then
  check "a board's raw telnet socket on standard input: DOOR.SYS, window reports, an application saved" \
    call "$board_port" cp437 save-resized
else
  check "the board listens" false
fi
stop board
start board-utf8 python3 "$board" "$board_port" orvapp /usr/local/bin/orvapp-door %f --utf8
if wait_for_port "$board_port"; then
  check "a board's raw telnet socket on standard input: --utf8" call "$board_port" utf8
else
  check "the board listens for --utf8" false
fi
stop board-utf8
[ "$failed" -eq 0 ] || cat "$work/board" "$work/board-utf8"

finish

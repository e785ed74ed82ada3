#!/bin/sh
# Installs the Debian packages that the build and the tests need, when any is missing: with
# apt-get when run as root, otherwise it names them and fails. With the argument `web`, only
# those of the browser build: Emscripten (which brings node and python3), the console font and
# brotli, which compresses the page's files.
# With the argument `sysop`, only those of the sysop set-up check (tests/sysop/setup_check.sh,
# which runs only as root; `make sysop-check` asks for them): the super-servers and sshd, whose
# daemons the packages start are stopped and disabled again, so that nothing is left listening;
# and openbsd-inetd's program, taken out of its package into the cache below without installing
# it (the package conflicts with xinetd). Without an argument none of these: the check runs
# where they are, and says so where they are not.
set -eu
web="emscripten console-data brotli"
# The browser test's virtual X server with a window manager, its keyboard layout and X key events;
# the real terminals typed into under it (xterm, mlterm, and tmux inside xterm).
x_server="xvfb openbox xdotool x11-utils x11-xkb-utils xterm mlterm tmux"
sysop="xinetd systemd openssh-server openssh-client inetutils-telnet python3 libevent-2.1-7 libbsd0 libwrap0 libtirpc3"
inetd_cache=/var/cache/orvapp-tests/openbsd-inetd
case ${1:-} in
  web) needed="$web" ;;
  sysop) needed="$sysop" ;;
  "") needed="cmake make g++ pkg-config libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14 git $web chromium firefox-esr $x_server" ;;
  *)
    echo "usage: sh tests/install_deps.sh [web | sysop]" >&2
    exit 2
    ;;
esac

# openbsd-inetd's program in the cache, fetched with apt-get download when it is not there yet.
fetch_inetd() {
  [ -x "$inetd_cache/root/usr/sbin/inetd" ] && return 0
  mkdir -p "$inetd_cache"
  (cd "$inetd_cache" && rm -f openbsd-inetd_*.deb &&
    { apt-get download -q openbsd-inetd 2>/dev/null || { apt-get update -q && apt-get download -q openbsd-inetd; }; } &&
    dpkg-deb -x openbsd-inetd_*.deb root)
}

# Stops and disables the daemons of the packages just installed, where they started one.
quiet_daemons() {
  for p in $1; do
    case $p in
      xinetd) service=xinetd ;;
      openssh-server) service=ssh ;;
      *) continue ;;
    esac
    if [ -d /run/systemd/system ]; then
      systemctl disable --now "$service" >/dev/null 2>&1 || true
    else
      service "$service" stop >/dev/null 2>&1 || true
      update-rc.d "$service" disable >/dev/null 2>&1 || true
    fi
  done
}

# The check runs only as root, and says so: for anyone else there is nothing to install.
if [ "${1:-}" = sysop ] && [ "$(id -u)" -ne 0 ]; then
  echo "the sysop check runs only as root: nothing installed"
  exit 0
fi

missing=""
for p in $needed; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -z "$missing" ]; then
  if [ "$(id -u)" -eq 0 ] && [ "${1:-}" = sysop ]; then fetch_inetd; fi
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
  quiet_daemons "$missing"
  if [ "${1:-}" = sysop ]; then fetch_inetd; fi
else
  echo "the tests need these Debian packages, which are missing:$missing" >&2
  echo "install them with: sudo apt-get install$missing" >&2
  exit 1
fi

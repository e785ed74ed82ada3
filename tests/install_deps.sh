#!/bin/sh
# Installs the Debian packages that the build and the tests need, when any is missing: with
# apt-get when run as root, otherwise it names them and fails. With the argument `web`, only
# those of the browser build: Emscripten (which brings node and python3), the console font and
# brotli, which compresses the page's files.
set -eu
web="emscripten console-data brotli"
if [ "${1:-}" = web ]; then
  needed="$web"
else
  needed="cmake make g++ pkg-config libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14 git $web chromium firefox-esr"
fi
missing=""
for p in $needed; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
else
  echo "the tests need these Debian packages, which are missing:$missing" >&2
  echo "install them with: sudo apt-get install$missing" >&2
  exit 1
fi

#!/usr/bin/env bash
# Runs a Windows program under Wine and passes its exit status on.
#
#   bash scripts/windows-run.sh PROGRAM.exe [ARGUMENTS...]
#   bash scripts/windows-run.sh --prepare      only makes the prefix in $WINEPREFIX
#
# Also the Windows build's CMAKE_CROSSCOMPILING_EMULATOR, so tests added for
# Windows targets run through it.
#
# Wine prefix: with WINEPREFIX set (scripts/windows-test.sh sets one per test run),
# that prefix is used and made on first use (once, under a lock, so parallel tests
# share it). Without it, a fresh prefix is made in a temporary folder, and removed
# after the program and every process it started in Wine have ended.
# Wine runs 64-bit with debug output off and without its .NET and HTML engines.
set -euo pipefail

if (($# == 0)); then
  echo "usage: windows-run.sh PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi
command -v wine >/dev/null || { echo "windows-run: wine is missing: run 'bash scripts/setup.sh'" >&2; exit 127; }

export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}

# Makes the prefix in $WINEPREFIX unless it is made already; waits for wineboot's
# helper processes so the first program finds a settled prefix.
make_prefix() {
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      wine wineboot -i >/dev/null 2>&1 || true
      # A program that crashes must fail its test: Wine's default crash debugger
      # (winedbg --auto) writes a report and then ends the program with status 0.
      # Without it the program ends at once with the exception's status (a page
      # fault: 5), after Wine's one-line note of the fault on its error output.
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null
      wineserver -w
      [[ -f $WINEPREFIX/system.reg ]] || { echo "windows-run: wineboot made no prefix in $WINEPREFIX" >&2; exit 1; }
    fi
  ) 9>"$WINEPREFIX/.tarnholt-prefix.lock"
}

if [[ $1 == --prepare ]]; then
  [[ -n ${WINEPREFIX:-} ]] || { echo "windows-run: --prepare needs WINEPREFIX" >&2; exit 2; }
  make_prefix
  exit 0
fi

if [[ -n ${WINEPREFIX:-} ]]; then
  make_prefix
  exec wine "$@"
fi

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarnholt-wine.XXXXXX")
export WINEPREFIX
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
make_prefix
status=0
wine "$@" || status=$?
# Programs the tested one started (a self-update's script, the new launcher) end too.
wineserver -w
exit "$status"

#!/usr/bin/env bash
# Cross-compiles the engine, batch, store, tolvane-cli and their tests for
# 64-bit Windows with MinGW-w64 and runs them under Wine, headless, in a
# throwaway Wine prefix; then converts a shipped job with the Windows and the
# Linux tolvane-cli and compares what they wrote and printed.
#
# usage: tools/test-windows.sh BUILDDIR
#   The Windows build goes to BUILDDIR/windows (its Wine prefix beside it); the
#   Linux tolvane-cli is taken from BUILDDIR/bin, built there first if missing.
#   JOBS (default 2) sets the build's parallelism.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-build}")
win=$build/windows
jobs=${JOBS:-2}
fixture=$root/tests/windows/data/sign.tap

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

echo "== Windows build in $win"
cmake -S "$root" -B "$win" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTOLVANE_UI=OFF -DTOLVANE_BENCH=OFF >"$win.configure.log" 2>&1 ||
  { cat "$win.configure.log"; exit 1; }
# NOTE: keeps going past a failed target, so that one part that does not build
# for Windows yet still lets the others be tested; the run fails all the same.
cmake --build "$win" -j "$jobs" -- -k 0 || fail "the Windows build (errors above)"

echo "== Linux tolvane-cli in $build"
if [[ ! -x $build/bin/tolvane-cli ]]; then
  # Configured as `make build` would, so that the folder stays usable by it.
  [[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" --target tolvane-cli -j "$jobs"
fi

# Wine: the loader of the wine package, or the bare 64-bit one when only
# wine64 is installed.
if command -v wine >/dev/null; then
  wine=$(command -v wine)
elif [[ -x /usr/lib/wine/wine64 ]]; then
  wine=/usr/lib/wine/wine64
  export WINELOADER=$wine
else
  echo "test-windows: Wine is not installed (tools/install-deps.sh windows)" >&2
  exit 1
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# NOTE: a new prefix every run, so that the registry tests start from a
# registry without our key and never meet a real user's settings. Gecko and
# Mono are switched off: their installers would wait for a window.
export WINEPREFIX=$win/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEARCH=win64
export HOME=${HOME:-$win/home}
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
echo "== Wine prefix $WINEPREFIX"
"$wine" wineboot -i >"$win/wineboot.log" 2>&1 || true
"$wineserver" -w || true
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

# Runs a Windows program under Wine, failing after five minutes.
run_wine() { timeout 300 "$wine" "$@"; }

echo "== Test programs"
logs=$win/test-logs
rm -rf "$logs"
mkdir -p "$logs"
shopt -s nullglob
programs=("$win"/bin/*_test.exe "$win"/bin/*_tests.exe)
if [[ ${#programs[@]} -eq 0 ]]; then
  fail "no test programs in $win/bin"
fi
for exe in "${programs[@]}"; do
  name=$(basename "$exe" .exe)
  # The registry test of the real per-user key runs only in this prefix.
  if TOLVANE_THROWAWAY_REGISTRY=1 run_wine "$exe" >"$logs/$name.log" 2>&1; then
    pass "$name: $(grep -a '^\[  PASSED  \]' "$logs/$name.log" | tr -d '\r' || true)"
  else
    cat "$logs/$name.log"
    fail "$name (log in $logs/$name.log)"
  fi
done

echo "== Same job, Windows and Linux tolvane-cli"
work=$win/cli-check
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows" "$work/config"
cp "$fixture" "$work/linux/sign.tap"
cp "$fixture" "$work/windows/sign.tap"
linux_rc=0
(cd "$work/linux" && XDG_CONFIG_HOME=$work/config "$build/bin/tolvane-cli" --defaults sign.tap \
  >"$work/linux.log" 2>&1) || linux_rc=$?
windows_rc=0
(cd "$work/windows" && run_wine "$win/bin/tolvane-cli.exe" --defaults sign.tap \
  >"$work/windows.log" 2>&1) || windows_rc=$?

if [[ $linux_rc -eq 0 && $windows_rc -eq 0 ]]; then
  pass "both converted the job"
else
  cat "$work/linux.log" "$work/windows.log"
  fail "exit status: Linux $linux_rc, Windows $windows_rc"
fi
if [[ -s $work/windows/sign.TXT ]] && cmp "$work/linux/sign.TXT" "$work/windows/sign.TXT"; then
  pass "outputs identical byte for byte"
else
  fail "outputs differ (or are missing) in $work"
fi
# True when every line of file $1 ends in CR LF and no other CR is in it.
crlf_only() {
  local lines crs
  lines=$(wc -l <"$1")
  crs=$(tr -cd '\r' <"$1" | wc -c)
  [[ $lines -gt 0 && $lines -eq $crs ]] && ! grep -qv $'\r$' "$1" &&
    [[ $(tail -c 1 "$1" | od -An -tx1 | tr -d ' ') == 0a ]]
}
if [[ -s $work/windows/sign.TXT ]] && crlf_only "$work/windows/sign.TXT"; then
  pass "the Windows output has CR LF line ends"
else
  fail "the Windows output has line ends other than CR LF"
fi
# NOTE: the log names the file as it was given, the same relative path here;
# the console's own line-end translation is not the log's, so CRs are ignored.
if diff <(tr -d '\r' <"$work/linux.log") <(tr -d '\r' <"$work/windows.log"); then
  pass "printed logs identical"
else
  fail "printed logs differ"
fi

echo "== Settings through tolvane-cli and the registry"
if run_wine "$win/bin/tolvane-cli.exe" --set FeedRate=250 --save >"$work/save.log" 2>&1 &&
  run_wine reg query 'HKCU\Software\kestrino' /v FeedRate 2>/dev/null | tr -d '\r' |
  grep -Eq 'FeedRate[[:space:]]+REG_DWORD[[:space:]]+0xfa$'; then
  pass "--save stored FeedRate 250 as a DWORD in HKCU\\Software\\kestrino"
else
  cat "$work/save.log"
  fail "--save did not store FeedRate in the registry"
fi
if run_wine reg delete 'HKCU\Software\kestrino' /f >/dev/null 2>&1 &&
  run_wine "$win/bin/tolvane-cli.exe" --show-settings 2>&1 | tr -d '\r' | grep -qx 'FeedRate=30'; then
  pass "reg delete resets the settings to the defaults"
else
  fail "reg delete did not reset the settings"
fi

"$wineserver" -w || true
echo "test-windows: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

#!/usr/bin/env bash
# Blocks the live path plays out of turn under JACK: the examples' start directory (a two-way
# stereo project with AUTOSTART, which plays from the "System Design + Player" dialog) is made
# afresh, and bench/live_path_slips starts a private JACK server (dummy driver, 48 kHz, period
# 1,024, not real-time), the program in that directory, feeds noise into its capture ports and
# counts the blocks of its first output that are not the input's at the usual latency. The program
# runs on a private Xvfb screen under openbox (as tools/test's display tests do), or headless;
# with --no-realtime it runs without the right to real-time scheduling (CAP_SYS_NICE dropped, as
# for a user without an rtprio limit), so its audio threads run as ordinary threads.
#   bench/live_path_slips.sh [--headless] [--no-realtime] [--seconds S] [--runs R] [build-dir]
# build-dir holds the orvanta and make_examples to measure (default: this tree's build/release,
# built here); the tool itself is always this tree's. Prints one line per run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
headless=0 seconds=30 runs=1 plain=()
while (($#)); do
  case $1 in
    --headless) headless=1; shift ;;
    --no-realtime) plain=(setpriv --bounding-set -sys_nice --); shift ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
tool_dir=$top/build/release
cmake -S "$top" -B "$tool_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ -z "${1:-}" ]; then
  cmake --build "$tool_dir" -j 4 --target live_path_slips orvanta make_examples >/dev/null
else
  cmake --build "$tool_dir" -j 4 --target live_path_slips >/dev/null
fi
build=$(cd "${1:-$tool_dir}" && pwd)

under_window_manager='
  ready=$(mktemp -u) log=$(mktemp)
  openbox --sm-disable --startup "touch $ready" >"$log" 2>&1 &
  wm=$!
  for _ in $(seq 200); do [ -e "$ready" ] && break; sleep 0.05; done
  if [ ! -e "$ready" ]; then
    echo "openbox did not start on $DISPLAY:"; cat "$log"; kill "$wm" 2>/dev/null; exit 1
  fi
  rm -f "$ready"
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null
  rm -f "$log"
  exit "$status"'

for run in $(seq "$runs"); do
  start=$(mktemp -d)
  "$build/make_examples" "$start" >/dev/null
  rm -f "$start/orvanta-audio.conf"
  cd "$start"
  if ((headless)); then
    line=$(env -u DISPLAY "$tool_dir/live_path_slips" --seconds "$seconds" -- "${plain[@]}" "$build/orvanta")
  else
    line=$(env -u DISPLAY xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
      bash -c "$under_window_manager" window-manager \
      "$tool_dir/live_path_slips" --seconds "$seconds" -- "${plain[@]}" "$build/orvanta" --unattended)
  fi
  echo "run $run: $line"
  # The program's standard error of the last run stays for a look.
  cp "$start/program.log" "${TMPDIR:-/tmp}/live_path_slips-program.log" 2>/dev/null || true
  cd "$top"
  rm -rf "$start"
done

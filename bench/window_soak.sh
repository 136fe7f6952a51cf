#!/usr/bin/env bash
# Memory soak of the real program on a display: opens and closes its windows again and again as a
# person would (xdotool on a private Xvfb under openbox) and prints the program's VmRSS after every
# cycle, so that memory a closed window keeps shows as a steady climb, and after each phase the
# mean growth a cycle from the third cycle on (the first two fill caches that stay). Not a test:
# run it by hand.
#
#   bench/window_soak.sh [-b build-dir] [-n scale-percent] [-t seconds] [phase...]
#
# Phases (all, in this order, when none are named):
#   boxes     150 x Help > OV Help, its box answered with Return
#   tools     40 rounds of Preferences, MLS, Pen Colours, Diffraction calculator, HBT editor and the
#             impulse-response export (cancelled with Escape); each tool command closes the others
#   drivers   40 x File > Open Driver File, the example driver
#   projects  40 x File > Open Project File, the example project
#   playstop  300 x PLAY then STOP in the design dialog
# -n scales every count (e.g. -n 20 runs a fifth of them). The start directory is the example's
# (build/<config>/make_examples), made afresh in a temporary folder.
#
# The engine is known to run only from what the program says on standard error: every PLAY (and
# every project load, which starts the engine by itself) waits for "engine started", every STOP for
# "engine stopped", and the soak fails when either has not come within -t seconds (20). The design
# dialog, which Help and the tools close, is opened again (System Design > Current System) when a
# phase needs it and it is gone. The display is one Xvfb finds free.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/release
scale=100
limit=20
while getopts "b:n:t:" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    n) scale=$OPTARG ;;
    t) limit=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
phases=("$@")
((${#phases[@]})) || phases=(boxes tools drivers projects playstop)
for tool in Xvfb openbox xdotool; do
  command -v $tool >/dev/null || { echo "window_soak: needs $tool" >&2; exit 1; }
done
[ -x "$build/orvanta" ] && [ -x "$build/make_examples" ] || { echo "window_soak: build orvanta and make_examples in $build" >&2; exit 1; }

count() { echo $(( ($1 * scale + 99) / 100 )); }

work=$(mktemp -d)
"$build/make_examples" "$work/start" >/dev/null
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # A sanitizer build (-DSANITIZE=address) says here what it found.
  if [ -f "$work/stderr.log" ] && grep -qE "Sanitizer|runtime error" "$work/stderr.log"; then
    echo "window_soak: sanitizer reports:"
    grep -E -A30 "Sanitizer|runtime error" "$work/stderr.log" | head -200
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# Xvfb takes a display no other server holds and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" &
pids+=($!)
for _ in $(seq 100); do grep -qx '[0-9][0-9]*' "$work/display" 2>/dev/null && break; sleep 0.1; done
grep -qx '[0-9][0-9]*' "$work/display" || { echo "window_soak: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
(cd "$work/start" && exec "$build/orvanta" 2>"$work/stderr.log") &
program=$!
pids+=($program)

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$program/status"; }

# Stops the soak with what the program said last.
fail() {
  echo "window_soak: $*; the program's last lines:" >&2
  tail -5 "$work/stderr.log" >&2
  exit 1
}

# How many lines of the program's standard error match the extended expression $1.
said() { grep -cE -- "$1" "$work/stderr.log" || true; }

# Waits until more than $2 lines match $1 (the count before the action), at most $limit seconds.
awaitSaid() {
  for _ in $(seq $((limit * 10))); do
    (($(said "$1") > $2)) && return 0
    sleep 0.1
  done
  fail "no \"$3\" within $limit s"
}

started='^orvanta: engine started:'
stopped='^orvanta: engine stopped$'

# The X window of the program's top-level window whose title starts with $1 ("" if none).
window() { xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1 || true; }

# Waits up to $2 seconds (default 20) for a window titled $1.
waitFor() {
  local w
  for _ in $(seq $((${2:-20} * 10))); do
    w=$(window "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "window_soak: no window \"$1\"" >&2
  return 1
}

waitGone() {
  for _ in $(seq 200); do
    [ -z "$(window "$1")" ] && return 0
    sleep 0.1
  done
  echo "window_soak: \"$1\" stays open" >&2
  return 1
}

frame() { waitFor "Orvanta V10.0"; }

# Chooses item $2 (0 = the first, separators not counted) of menu bar pop-up $1 with the keys,
# after a click on the frame's title bar has made it the active window: F10 opens the bar,
# Right/Left open a pop-up with its first item chosen.
menu() {
  local f X Y WIDTH HEIGHT WINDOW SCREEN
  f=$(frame)
  eval "$(xdotool getwindowgeometry --shell "$f")"
  xdotool mousemove $((X + 300)) $((Y - 10))
  sleep 0.1
  xdotool click 1
  sleep 0.3
  xdotool key F10
  sleep 0.3
  if (($1 == 0)); then
    xdotool key Right
    sleep 0.2
    xdotool key Left
  else
    for _ in $(seq "$1"); do
      xdotool key Right
      sleep 0.1
    done
  fi
  sleep 0.3
  for _ in $(seq "$2"); do
    xdotool key Down
    sleep 0.05
  done
  xdotool key Return
}

# Activates window $1 and presses key $2 in it.
press() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  sleep 0.1
  xdotool key "$2"
}

# Answers every message box the program shows now with Return.
answerBoxes() {
  local w
  sleep 0.3
  while w=$(window "OV M") && [ -n "$w" ]; do
    press "$w" Return
    sleep 0.3
  done
}

# The design dialog. Its title says what plays, so it is known by its size, which the frame fixes:
# that of the one window besides the frame at start (designSize, "WIDTHxHEIGHT").
designSize=""
sizeOf() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry:/ { print $2 }'; }
designDialog() { xdotool search --onlyvisible --class Orvanta 2>/dev/null | while read -r w; do
  [ "$(sizeOf "$w")" = "$designSize" ] && { echo "$w"; break; }
done; }

# Opens the design dialog again when it is gone (System Design > Current System, which the
# program refuses while the engine runs).
showDesign() {
  [ -n "$(designDialog)" ] && return 0
  menu 3 0
  for _ in $(seq $((limit * 10))); do
    [ -n "$(designDialog)" ] && return 0
    sleep 0.1
  done
  fail "System Design > Current System showed no design dialog"
}

# Clicks the design dialog's button at x = $1 on the row of PLAY and STOP.
pressDesign() {
  local d
  d=$(designDialog)
  [ -n "$d" ] || fail "no design dialog to press"
  xdotool mousemove --window "$d" "$1" 371
  sleep 0.1
  xdotool click 1
}
play() {
  local before
  before=$(said "$started")
  pressDesign 28
  awaitSaid "$started" "$before" "engine started"
}
stop() {
  local before
  before=$(said "$stopped")
  pressDesign 77
  awaitSaid "$stopped" "$before" "engine stopped"
}

# VmRSS after cycle $2 of phase $1, printed every $3-th cycle (1 when not given); the phase's
# mean growth counts from the rss after its second cycle.
report() {
  local now
  now=$(rss)
  ((${2} % ${3:-1})) || printf '%-9s %4d  VmRSS %8d kB\n' "$1" "$2" "$now"
  ((${2} == 2)) && afterSecond=$now
  cycles=$2
  last=$now
}
# The mean growth a cycle over cycles 3 .. n of the phase just run.
summary() {
  if ((cycles > 2)); then
    awk -v p="$1" -v d=$((last - afterSecond)) -v n=$((cycles - 2)) \
      'BEGIN { printf "%-9s mean growth from the third cycle: %.1f kB a cycle over %d cycles (%+d kB)\n", p, d / n, n, d }'
  fi
}

# The file dialog a load opens (after the box that asks to go on, answered Yes): the name typed
# into its name field, Return.
openFile() {
  local d=""
  for _ in $(seq 100); do
    answerBoxes
    d=$(window "Open")
    [ -n "$d" ] && break
    sleep 0.2
  done
  [ -n "$d" ] || { echo "window_soak: no file dialog" >&2; return 1; }
  sleep 0.3
  xdotool windowactivate --sync "$d" 2>/dev/null || true
  xdotool type --delay 5 "$1"
  xdotool key Return
  waitGone "Open"
}

frame >/dev/null
awaitSaid "$started" 0 "engine started"  # the example project is read and solved (AUTOSTART)
for w in $(xdotool search --onlyvisible --class Orvanta 2>/dev/null); do
  case $(xdotool getwindowname "$w") in "Orvanta V10.0"* | "OV M"*) ;; *) designSize=$(sizeOf "$w") ;; esac
done
[ -n "$designSize" ] || fail "no design dialog at start"
stop
answerBoxes
printf 'start               VmRSS %8d kB\n' "$(rss)"

for phase in "${phases[@]}"; do
  cycles=0
  case $phase in
    boxes)
      for i in $(seq "$(count 150)"); do
        menu 6 0
        w=$(waitFor "OV M")
        press "$w" Return
        waitGone "OV M"
        report box "$i"
      done
      ;;
    tools)
      for i in $(seq "$(count 40)"); do
        menu 0 10 && sleep 0.5 && answerBoxes   # Preferences
        menu 5 0 && sleep 0.5 && answerBoxes    # Digital - MLS
        menu 2 2 && sleep 0.5 && answerBoxes    # Pen Colours
        menu 2 0 && sleep 0.5 && answerBoxes    # Diffraction Model
        menu 2 1 && sleep 0.5 && answerBoxes    # File Editor (the HBT editor)
        menu 1 5                                # Optimize / Export Impulse Response
        w=$(waitFor "Optimize") && press "$w" Escape && waitGone "Optimize"
        answerBoxes
        report tools "$i"
      done
      ;;
    drivers)
      for i in $(seq "$(count 40)"); do
        menu 0 1
        openFile example-driver.wfr
        sleep 0.5
        answerBoxes
        report driver "$i"
      done
      ;;
    projects)
      for i in $(seq "$(count 40)"); do
        menu 0 3
        before=$(said "$started")
        openFile two-way.hif
        awaitSaid "$started" "$before" "engine started"  # read and solved; AUTOSTART plays it
        stop
        answerBoxes
        report project "$i"
      done
      ;;
    playstop)
      showDesign
      for i in $(seq "$(count 300)"); do
        play
        stop
        report playstop "$i" 10
      done
      ;;
    *) echo "window_soak: no phase $phase" >&2; exit 2 ;;
  esac
  summary "$phase"
done
printf 'end                 VmRSS %8d kB\n' "$(rss)"
printf 'engine started %d times, stopped by STOP %d times\n' "$(said "$started")" "$(said "$stopped")"

#!/usr/bin/env bash
# Memory soak of the real program on a display: opens and closes its windows again and again as a
# person would (xdotool on a private Xvfb under openbox) and prints the program's VmRSS after every
# cycle, so that memory a closed window keeps shows as a steady climb. Not a test: run it by hand.
#
#   bench/window_soak.sh [-b build-dir] [-n scale-percent] [phase...]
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
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/release
scale=100
while getopts "b:n:" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    n) scale=$OPTARG ;;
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
display=:$((90 + RANDOM % 400))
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
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
(cd "$work/start" && exec "$build/orvanta" 2>"$work/stderr.log") &
program=$!
pids+=($program)

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$program/status"; }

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

# The design dialog's PLAY and STOP buttons (its title says what plays; it is the owned window
# that is not the frame).
designDialog() { xdotool search --onlyvisible --class Orvanta 2>/dev/null | while read -r w; do
  n=$(xdotool getwindowname "$w")
  case $n in "Orvanta V10.0"* | "OV M"* | "Open"* | "") ;; *) echo "$w"; break ;; esac
done; }
pressDesign() {
  local d
  d=$(designDialog)
  [ -n "$d" ] || return 0
  xdotool mousemove --window "$d" "$1" 371
  sleep 0.1
  xdotool click 1
}
stop() { pressDesign 77; }
play() { pressDesign 28; }

report() { printf '%-9s %4d  VmRSS %8d kB\n' "$1" "$2" "$(rss)"; }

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
sleep 8  # the example project is read and solved, and the engine starts (AUTOSTART)
stop
sleep 1
answerBoxes
printf 'start               VmRSS %8d kB\n' "$(rss)"

for phase in "${phases[@]}"; do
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
        openFile two-way.hif
        sleep 8  # read and solved; the engine starts again
        stop
        sleep 1
        answerBoxes
        report project "$i"
      done
      ;;
    playstop)
      for i in $(seq "$(count 300)"); do
        play
        sleep 0.5
        stop
        sleep 0.3
        ((i % 10)) || report playstop "$i"
      done
      ;;
    *) echo "window_soak: no phase $phase" >&2; exit 2 ;;
  esac
done
printf 'end                 VmRSS %8d kB\n' "$(rss)"

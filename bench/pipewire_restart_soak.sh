#!/usr/bin/env bash
# Memory of the real program across PipeWire restarts: the example project plays under pw-jack on
# a private PipeWire (its own runtime folder, the dummy driver, a null sink, 48 kHz and quantum
# 1024), PipeWire is killed and started again, PLAY is pressed in the design dialog (xdotool on a
# private Xvfb under openbox), and the program's VmRSS and threads are printed after every
# restart. Not a test: run it by hand.
#
#   bench/pipewire_restart_soak.sh [-b build-dir] [-n restarts]   (default 20)
#
# It takes the test servers' machine-wide turn (the lock file of testkit/jack_server.h) for as
# long as it runs, so that no test's server runs beside it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/release
restarts=20
while getopts "b:n:" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    n) restarts=$OPTARG ;;
    *) exit 2 ;;
  esac
done
for tool in Xvfb openbox xdotool pipewire pw-jack jack_lsp flock; do
  command -v $tool >/dev/null || { echo "pipewire_restart_soak: needs $tool" >&2; exit 1; }
done
if [ ! -x "$build/orvanta" ] || [ ! -x "$build/make_examples" ]; then
  echo "pipewire_restart_soak: build orvanta and make_examples in $build" >&2
  exit 1
fi

lock=${TMPDIR:-/tmp}/orvanta-test-jack.lock
[ -e "$lock" ] || touch "$lock"
exec {turn}<"$lock"
flock "$turn"

work=$(mktemp -d)
"$build/make_examples" "$work/start" >/dev/null
runtime=$work/runtime
mkdir -m 700 "$runtime"
export PIPEWIRE_RUNTIME_DIR=$runtime XDG_RUNTIME_DIR=$runtime
unset PIPEWIRE_REMOTE
cat >"$runtime/pipewire.conf" <<'EOF'
context.properties = {
  core.daemon = true
  core.name = pipewire-0
  support.dbus = false
  default.clock.rate = 48000
  default.clock.allowed-rates = [ 48000 ]
  default.clock.quantum = 1024
  default.clock.min-quantum = 1024
  default.clock.max-quantum = 1024
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.* = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-access args = { } }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
]
context.objects = [
  { factory = spa-node-factory args = { factory.name = support.node.driver
      node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } }
  { factory = adapter args = { factory.name = support.null-audio-sink
      node.name = soak_sink node.description = "Soak Sink"
      media.class = Audio/Sink audio.position = [ FL FR ]
      adapter.auto-port-config = { mode = dsp monitor = true control = false position = preserve } } }
]
EOF
cat >"$work/start/orvanta-audio.conf" <<'EOF'
backends = jack
jack.capture.connect = Soak Sink:monitor_FL, Soak Sink:monitor_FR
jack.playback.connect = Soak Sink:playback_FL, Soak Sink:playback_FR
EOF

server=0
startServer() {
  pipewire -c "$runtime/pipewire.conf" >>"$work/pipewire.log" 2>&1 &
  server=$!
  for _ in $(seq 200); do
    pw-jack jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "pipewire_restart_soak: pipewire did not answer" >&2
  return 1
}
killServer() {
  kill -9 "$server"
  wait "$server" 2>/dev/null || true
  server=0
}

display=:$((90 + RANDOM % 400))
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; done
  if ((server)); then kill "$server" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

startServer
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=("$!")
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=("$!")
sleep 1
(cd "$work/start" && exec pw-jack "$build/orvanta" 2>"$work/stderr.log") &
program=$!
pids+=("$program")

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$program/status"; }
threads() { awk '/^Threads/ { print $2 }' "/proc/$program/status"; }
started() { grep -c "engine started" "$work/stderr.log" || true; }
window() { xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1 || true; }
waitFor() {
  for _ in $(seq 200); do
    [ -n "$(window "$1")" ] && return 0
    sleep 0.1
  done
  echo "pipewire_restart_soak: no window \"$1\"" >&2
  return 1
}
# Answers every message box the program shows now with Return.
answerBoxes() {
  local w
  sleep 0.3
  while w=$(window "OV M") && [ -n "$w" ]; do
    xdotool windowactivate --sync "$w" 2>/dev/null || true
    sleep 0.1
    xdotool key Return
    sleep 0.3
  done
}
# The design dialog's PLAY and STOP buttons (the owned window that is not the frame).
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

waitFor "Orvanta V10.0"
sleep 10  # the example project is read and solved, and the engine starts (AUTOSTART)
answerBoxes
first=$(rss)
printf 'start       VmRSS %8d kB  threads %s\n' "$first" "$(threads)"
for i in $(seq "$restarts"); do
  killServer
  sleep 1.5  # the run ends as its streams stop
  answerBoxes
  startServer
  sleep 0.5
  before=$(started)
  play
  sleep 2
  answerBoxes
  [ "$(started)" -gt "$before" ] && played=played || played="did not play"
  now=$(rss)
  printf 'restart %3d VmRSS %8d kB (%+6d)  threads %s  %s\n' "$i" "$now" $((now - first)) "$(threads)" "$played"
done
stop

#!/usr/bin/env bash
# Soak of the real-time engine: 60 s of streaming on the virtual card in real time (96 kHz,
# N = 1024, 16 outputs) with every core loaded by busy loops of this script, then 60 s more while
# an interface thread shows the read-outs and keeps repainting a large window. Reports for each
# the longest block as a fraction of the block period and the number of late blocks (goal: none).
#   bench/engine_soak.sh [seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
dir=build/soak
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target engine_soak_bench -j "$(nproc)" >/dev/null

load=()
stop_load() {
  for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_load EXIT
for _ in $(seq "$(nproc)"); do
  ( while :; do :; done ) &
  load+=($!)
done
echo "loading ${#load[@]} cores; streaming ${seconds} s"
ENGINE_SOAK_SECONDS=$seconds "$dir/engine_soak_bench" --benchmark_counters_tabular=true

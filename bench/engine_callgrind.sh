#!/usr/bin/env bash
# Instructions per second of audio of the engine's block loop and of zita-convolver on the same
# filters (2 inputs, 8N taps, partitions of N, 48 kHz), counted by callgrind: only the block work
# is counted (runEngineBlock, Convproc::process), for a fixed number of blocks. Counts do not
# depend on the machine's load. Valgrind hides AVX-512, so the engine runs its AVX2 kernels here.
# The last column is the engine's count in the stereo capture mode (inputs on ports 1 and 3) over
# its count with ports 1 and 2 (16 outputs only).
#   bench/engine_callgrind.sh [blocks] [N/outputs ...]     default: 20 blocks, 4096/16 1024/16
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
blocks=${1:-20}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4096/16 1024/16)
dir=${ENGINE_BENCH_DIR:-build/release}
cmake --build "$dir" --target engine_bench -j3 >/dev/null
out=$(mktemp -d "$dir/callgrind.XXXXXX")
count() {   # name filter toggle -> instructions in the toggled function and below
  local file="$out/$1.out"
  ENGINE_BENCH_BLOCKS=$blocks valgrind --tool=callgrind --callgrind-out-file="$file" \
    --toggle-collect="$3" "$dir/engine_bench" --benchmark_filter="$2" >/dev/null 2>"$out/$1.log"
  callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }'
}
printf '%-10s %14s %14s %8s %8s\n' "N/outputs" "engine Ir/s" "zita Ir/s" "ratio" "stereo"
for size in "${sizes[@]}"; do
  n=${size%/*}
  engine=$(count "engine_${size/\//_}" "^BM_engineBlock/$size/2/" '*runEngineBlock*')
  zita=$(count "zita_${size/\//_}" "^BM_zitaConvolver/$size/" 'Convproc::process(bool)')
  stereo=$engine
  [ "${size#*/}" != 16 ] || stereo=$(count "stereo_${size/\//_}" "^BM_engineBlock/$size/3/" '*runEngineBlock*')
  awk -v s="$size" -v e="$engine" -v z="$zita" -v c="$stereo" -v t="$(awk -v b="$blocks" -v n="$n" 'BEGIN { print b * n / 48000 }')" \
    'BEGIN { printf "%-10s %14.0f %14.0f %8.3f %8.3f\n", s, e / t, z / t, e / z, c / e }'
done
rm -rf "$out"

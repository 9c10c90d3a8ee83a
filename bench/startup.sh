#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
# Measures what one run of the release build's veko costs against the floor
# for any process (a minimal static C program) and against /usr/bin/printf:
# instructions of the whole process (callgrind), median wall time over 1,000
# runs in interleaved rounds (hyperfine) and peak resident memory (GNU time).
# Prints a table with the ratios.
#
# Every command runs in the C locale, on one CPU of the caller's.
#
# Usage: bench/startup.sh   (needs valgrind, hyperfine, GNU time, gcc, cmake)
set -euo pipefail
cd "$(dirname "$0")/.."
# One locale for all three: printf's start-up reads the locale's data, which
# costs it twice the instructions in C.UTF-8 as in C, and veko reads none.
export LC_ALL=C
out=bench/out
mkdir -p "$out"

cmake --preset release >/dev/null
cmake --build --preset release --target veko -j "$(nproc)" >/dev/null
cc -O2 -static bench/minimal.c -o "$out/minimal"

veko=("$PWD/build/veko" 377o)
minimal=("$out/minimal")
printf_=(/usr/bin/printf '%o\n' 255)

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# The lowest of several runs: the peak is the same each time but for noise
# from the kernel's page accounting.
peak_kib() {
  local best=
  for _ in 1 2 3 4 5; do
    local kib
    kib=$( { /usr/bin/time -f %M "$@" >/dev/null; } 2>&1 | tail -n 1)
    if [ -z "$best" ] || [ "$kib" -lt "$best" ]; then best=$kib; fi
  done
  echo "$best"
}

# Twenty rounds of 50 runs of each command, so that all three see the same
# spells of load from elsewhere on the machine; a command's figure is the
# median of its 1,000 runs. All run on one CPU: moving between CPUs adds more
# noise than the differences being measured: the last of the CPUs this
# script may run on (its caller's affinity, as under taskset). hyperfine -N
# splits each command as a shell would, so each argument is quoted as the
# shell reads it back.
cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
rm -f "$out"/wall-*.json
for round in $(seq 1 20); do
  taskset -c "$cpu" hyperfine -N --runs 50 --warmup 10 --style none \
    --export-json "$out/wall-$round.json" \
    "${veko[*]@Q}" "${minimal[*]@Q}" "${printf_[*]@Q}" >/dev/null 2>&1
done
mapfile -t medians < <(python3 -c '
import json, statistics, sys
rounds = [json.load(open(f))["results"] for f in sys.argv[1:]]
for command in zip(*rounds):
    times = [t for result in command for t in result["times"]]
    print(statistics.median(times) * 1e6)' "$out"/wall-*.json)

python3 - "$(instructions "${veko[@]}")" "$(instructions "${minimal[@]}")" \
  "$(instructions "${printf_[@]}")" "${medians[@]}" \
  "$(peak_kib "${veko[@]}")" "$(peak_kib "${minimal[@]}")" \
  "$(peak_kib "${printf_[@]}")" <<'PY'
import sys
v = [float(x) for x in sys.argv[1:]]
rows = [("instructions", v[0:3], "{:,.0f}"),
        ("median wall time (us)", v[3:6], "{:,.0f}"),
        ("peak resident memory (KiB)", v[6:9], "{:,.0f}")]
print("| measure | veko 377o | minimal C | /usr/bin/printf | veko / minimal | veko / printf |")
print("|---|---:|---:|---:|---:|---:|")
for name, (veko, minimal, printf), fmt in rows:
    print(f"| {name} | {fmt.format(veko)} | {fmt.format(minimal)} | "
          f"{fmt.format(printf)} | {veko / minimal:.2f} | {veko / printf:.2f} |")
PY

#!/usr/bin/env bash
# Benchmarks the command-line converter: time against a plain copy of the same
# file, for each row of bench/run_main.cc (defaults, heavier settings, LF-only
# input), and peak memory, on router files made here from a fixed seed (kept
# for the next run).
# usage: tools/bench.sh BUILDDIR     (BUILDDIR already built, Release)
# Exits non-zero when a target is missed. BENCH_MICRO=0 skips the
# micro-benchmarks of the line rewriting and of the check.
set -euo pipefail

build=$(realpath -m "${1:-build}")
bin=$build/bin
for program in tolvane-cli tolvane-bench-gen tolvane-bench-run; do
  if [[ ! -x $bin/$program ]]; then
    echo "bench: $bin/$program is missing; build first (make build)" >&2
    exit 2
  fi
done

work=$build/bench
mkdir -p "$work"
seed=20261216
big=$work/router-200MB.tap
small=$work/router-20MB.tap
"$bin/tolvane-bench-gen" "$seed" $((200 * 1048576)) "$big"
"$bin/tolvane-bench-gen" "$seed" $((20 * 1048576)) "$small"
# The same job with LF line ends, made again whenever the big file is newer.
big_lf=$work/router-200MB-lf.tap
if [[ ! -s $big_lf || $big -nt $big_lf ]]; then
  tr -d '\r' <"$big" >"$big_lf.part" && mv "$big_lf.part" "$big_lf"
fi

status=0
"$bin/tolvane-bench-run" "$bin/tolvane-cli" "$big" "$big_lf" "$small" "$work" 5 || status=$?

if [[ ${BENCH_MICRO:-1} != 0 ]]; then
  for micro in tolvane-bench-rewrite tolvane-bench-check; do
    if [[ -x $bin/$micro ]]; then "$bin/$micro" --benchmark_min_time=0.2; fi
  done
fi
exit "$status"

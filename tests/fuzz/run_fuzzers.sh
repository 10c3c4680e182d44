#!/usr/bin/env bash
# Fuzzes every target for the given number of seconds (default 60) with
# libFuzzer: builds them with clang into build-fuzz/, grows the corpus in
# tests/fuzz/corpus/<target>/ and keeps crash inputs in build-fuzz/crashes/.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQUENDAR_FUZZ=ON -DQUENDAR_SANITIZE=ON >/dev/null
targets=$(cd "$root/tests/fuzz" && ls fuzz_*.cpp | grep -v fuzz_support | sed 's/\.cpp$//')
ninja -C "$build" $targets >/dev/null
mkdir -p "$build/crashes"
for t in $targets; do
  corpus="$root/tests/fuzz/corpus/$t"
  mkdir -p "$corpus" "$build/work/$t"
  echo "== $t for ${seconds}s"
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -artifact_prefix="$build/crashes/$t-" \
      -max_len=4096 "$build/work/$t" "$corpus" 2>&1 | tail -n 3
done
echo "Crash inputs (if any) are in $build/crashes/; add each to its corpus as a regression case."

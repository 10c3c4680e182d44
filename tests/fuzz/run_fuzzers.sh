#!/usr/bin/env bash
# Fuzzes every target for the given number of seconds (default 60) with
# libFuzzer: builds them with clang into build-fuzz/ (or $FUZZ_BUILD), starts
# from the seed corpus in tests/fuzz/corpus/<target>/, keeps what it grows in
# <build>/work/<target>/ and crash inputs in <build>/crashes/. $FUZZ_JOBS
# targets run at once (default 1); each target's log is <build>/logs/<target>.log.
# The program needs std::source_location, which clang supports from version
# 15 on: the newest clang++ that compiles it is used (or $FUZZ_CXX).
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-"$root/build-fuzz"}
jobs=${FUZZ_JOBS:-1}
# A clang++ that has std::source_location with this machine's C++ library.
pick_compiler() {
  local cxx
  for cxx in ${FUZZ_CXX:-} clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++; do
    command -v "$cxx" >/dev/null 2>&1 || continue
    if printf '#include <source_location>\nint main() { return std::source_location::current().line() > 0 ? 0 : 1; }\n' |
        "$cxx" -std=c++20 -x c++ -fsyntax-only - 2>/dev/null; then
      echo "$cxx"
      return 0
    fi
  done
  echo "run_fuzzers.sh: no clang++ with std::source_location (install clang-16 and libclang-rt-16-dev)" >&2
  return 1
}
cxx=$(pick_compiler)
CXX=$cxx cmake -S "$root" -B "$build" -G Ninja -DQUENDAR_FUZZ=ON -DQUENDAR_SANITIZE=ON >/dev/null
targets=$(cd "$root/tests/fuzz" && ls fuzz_*.cpp | grep -v fuzz_support | sed 's/\.cpp$//')
ninja -C "$build" $targets >/dev/null
mkdir -p "$build/crashes" "$build/logs"

# One target: the fuzzer's log kept whole, its last lines shown.
fuzz_one() {
  local t=$1
  local corpus="$root/tests/fuzz/corpus/$t"
  mkdir -p "$corpus" "$build/work/$t"
  local status=0
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -artifact_prefix="$build/crashes/$t-" \
      -max_len=4096 -print_final_stats=1 "$build/work/$t" "$corpus" >"$build/logs/$t.log" 2>&1 || status=$?
  echo "== $t for ${seconds}s: exit $status"
  grep -E '^(#[0-9]+.*DONE|==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units)' "$build/logs/$t.log" | tail -n 4
  return $status
}

failed=0
running=0
for t in $targets; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
echo "Crash inputs (if any) are in $build/crashes/; add each to its corpus as a regression case."
exit $failed

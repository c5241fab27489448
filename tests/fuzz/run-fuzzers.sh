#!/usr/bin/env bash
# Runs each fuzz target for a given time, one after the other, and sums up.
# Usage: run-fuzzers.sh <build folder> <seconds per target> <target>...
# New inputs go to <build folder>/corpus/<target>, findings to
# <build folder>/artifacts, and each run's output to <build folder>/logs.
set -uo pipefail

build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")" && pwd)
cd "$build"
mkdir -p corpus artifacts logs
# The list and picture targets write each input to a scratch file: in memory,
# not on a disk that flushes at every rewrite.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

status=0
summary=()
for target in "$@"; do
  mkdir -p "corpus/$target"
  echo "== fuzz_$target for $seconds s"
  # A picture or list may take some memory, but no input may take more than
  # this: a larger allocation counts as a finding, as does an input that runs
  # for more than 10 s.
  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$source_dir/../lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "./tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="artifacts/$target-" \
      "corpus/$target" "$source_dir/corpus/$target" >"logs/$target.log" 2>&1
  result=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "logs/$target.log" | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "logs/$target.log" | grep -o '[0-9]*$')
  rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "logs/$target.log" | grep -o '[0-9]*$')
  files=$(find "corpus/$target" -type f | wc -l)
  if [ $result -ne 0 ]; then
    status=1
    tail -n 40 "logs/$target.log"
    summary+=("fuzz_$target: FAILED (exit $result), see $build/logs/$target.log and $build/artifacts")
  else
    summary+=("fuzz_$target: ${runs:-?} executions in $seconds s (${rate:-?}/s), corpus $files files, peak RSS ${rss:-?} MB")
  fi
done
printf '%s\n' "${summary[@]}"
exit $status

#!/usr/bin/env bash
# Runs every fuzz harness for a bounded time: fuzz-smoke.sh BUILD_DIR SECONDS.
# Each starts from the seeds in fuzz/corpus/<name> and keeps what it learns in BUILD_DIR/corpus;
# a finding is written to BUILD_DIR/findings and ends the run with a failure.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/findings"
for harness in formula template xlsx profile batch engine audit package member; do
  corpus="$build/corpus/$harness"
  mkdir -p "$corpus"
  echo "== fuzz_$harness for ${seconds}s"
  "$build/bin/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$harness-" "$corpus" "$here/fuzz/corpus/$harness"
done

# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

run_benchmark() {
  stage "the benchmark, on small inputs"
  BENCH_MIB=8 BENCH_RUNS=21 BENCH_SCAN_RUNS=3 bench/run.sh
}

# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# Every test as a busy builder runs them, which dpkg-buildpackage gives a
# job per processor: 15 jobs that share one processor, three times over in
# the test build, and once in the coverage build, whose programs are the
# slowest. No test may depend on how fast the machine is.
test_on_a_busy_processor() {
  tests_built
  cmake --preset coverage >/dev/null
  cmake --build --preset coverage
  # The first processor this run may use.
  local cpu preset round=0 log
  cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
  log=$(mktemp)
  for preset in test test test coverage; do
    round=$((round + 1))
    stage "every test of the $preset build, 15 jobs on processor $cpu alone ($round of 4)"
    taskset -c "$cpu" ctest --preset "$preset" -j 15 --timeout 900 >"$log" 2>&1 ||
      { grep -v ' Passed ' "$log" | tail -n 80 >&2; fail "a test failed on a busy processor"; }
    grep -E '^[0-9]+% tests passed|^Total Test time' "$log" | sed 's/^/ci: /'
  done
  rm -f "$log"
}

# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# Every test again in the coverage build, the program's own runs in the
# end-to-end tests among them (those a signal ends too), then gcovr over
# the product code (gcovr.cfg says what that is). It fails below the
# figures the suite has reached, with the exclusion markers honoured and
# without them, so that no change lets coverage fall back.
check_coverage() {
  stage "coverage of the product code"
  cmake --preset coverage >/dev/null
  cmake --build --preset coverage
  find build/coverage -name '*.gcda' -delete
  ctest --preset coverage
  gcovr --print-summary --fail-under-line 100 --fail-under-branch 100 \
    --txt build/coverage/coverage.txt
  echo "ci: without the exclusion markers:"
  gcovr --exclude-pattern-prefix HOTELBILL_NO_MARKERS --print-summary \
    --fail-under-branch 97 --txt build/coverage/coverage-unmarked.txt
}

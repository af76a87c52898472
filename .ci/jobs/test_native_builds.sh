# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# Every test as the README runs them, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the portable input scan, computing in the
# software extended type, and with Clang and libc++.
test_native_builds() {
  stage "tests"
  cmake --workflow --preset test
  stage "the static Release build, confined and byte for byte"
  cmake --workflow --preset release
  HOTELBILL_COMMAND="$PWD/build/release/hotelbill" build/test/e2e/e2e_test \
    --gtest_filter='Confinement.*:Transcript.MatchesTheExpectedBytes'
  stage "tests under sanitizers"
  cmake --workflow --preset sanitize
  stage "tests with the portable input scan"
  cmake --workflow --preset portable
  stage "tests computing in the software extended type"
  cmake --workflow --preset soft-working
  stage "tests with Clang and libc++"
  cmake --workflow --preset libcxx
}

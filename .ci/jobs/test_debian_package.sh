# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

test_debian_package() {
  stage "the Debian package, from a fresh clone"
  tests_built
  rm -rf "$package"
  package_built
  lint "${deb%.deb}.changes"
  hardening-check "$package/root/usr/bin/hotelbill"
  HOTELBILL_COMMAND="$package/root/usr/bin/hotelbill" build/test/e2e/e2e_test \
    --gtest_filter='Confinement.*:Transcript.MatchesTheExpectedBytes'
}

# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# How this machine runs a cross build's programs: the emulator its preset
# gives ctest.
runner_of() {
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "build/linux-$1/CMakeCache.txt" |
    tr ';' ' '
}

# Each cross preset, built and its unit tests run as the test preset runs
# them, then the end-to-end tests of the native build against its program.
test_cross_architectures() {
  tests_built
  local arch
  for arch in $cross_architectures; do
    stage "$arch: unit tests, then the end-to-end tests against its program"
    cmake --preset "linux-$arch" >/dev/null
    cmake --build "build/linux-$arch"
    ctest --test-dir "build/linux-$arch" --output-on-failure --no-tests=error \
      --timeout 300 -j4
    HOTELBILL_COMMAND="$(runner_of "$arch") $PWD/build/linux-$arch/hotelbill" \
      build/test/e2e/e2e_test
  done
}

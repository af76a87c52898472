# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The version is the top CMakeLists.txt's alone: the program, its manual
# pages and the changelog must all say the same.
check_version() {
  stage "one version everywhere"
  tests_built
  local shown
  shown=$(build/test/hotelbill --version | sed -n '1s/^hotelbill //p')
  [ -n "$version" ] || fail "CMakeLists.txt's project() names no version"
  [ "$shown" = "$version" ] ||
    fail "the program shows version \"$shown\", CMakeLists.txt $version"
  local page
  for page in build/test/doc/hotelbill.1 build/test/doc/hotelbill.de.1; do
    grep -q "^\.TH HOTELBILL 1 \"[0-9-]*\" \"hotelbill $version\"" "$page" ||
      fail "$page does not show version $version"
  done
  # A native package: the changelog's version is the program's, whole.
  [ "$packaged_version" = "$version" ] ||
    fail "debian/changelog is at $packaged_version, the program at $version"
  # The product as the newest release left it: a change to it comes with
  # a release of its own, which mutation takes as the change's end.
  local released
  released=$(release_commits | sed -n 1p)
  git diff --quiet "$released" HEAD -- app billing console ||
    fail "the product changed since release $version (${released:0:7}): end the change with a release (the version in CMakeLists.txt and an entry in debian/changelog)"
  echo "ci: version $version"
}

# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The package depends on the C library alone, and the program it installs
# needs nothing else.
check_needed_libraries() {
  stage "the package and its program need the C library alone"
  package_built
  check_needs_libc_alone "$deb"
  local needed
  needed=$(readelf -d "$package/root/usr/bin/hotelbill" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ "$needed" = libc.so.6 ] ||
    fail "the packaged program needs $(echo $needed), not libc.so.6 alone"
}

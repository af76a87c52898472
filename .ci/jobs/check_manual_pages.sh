# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The manual pages, as built and as the package installs them: no warning
# from groff or man, and their first lines as a reader sees them.
check_manual_pages() {
  stage "the manual pages"
  tests_built
  package_built
  local page warnings
  for page in build/test/doc/hotelbill.1 build/test/doc/hotelbill.de.1; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
  for page in "$package"/root/usr/share/man/man1/hotelbill.1.gz \
              "$package"/root/usr/share/man/de/man1/hotelbill.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | head -n 4
  done
}

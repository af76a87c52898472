# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# reprotest's own default variations (time, build path, locale, time
# zone, umask, environment, file order, number of processors, ...), with
# every test run in both builds.
check_reprotest() {
  stage "reprotest with its default variations"
  local folder
  folder=$(mktemp -d)
  git clone --quiet "$PWD" "$folder/hotelbill"
  # Its first build runs on one processor, its second on more, each with
  # as many jobs as the machine has processors: a busy builder's load.
  (cd "$folder/hotelbill" &&
     DEB_BUILD_OPTIONS="parallel=$(nproc)" reprotest --min-cpus=1 . -- null) \
    >"$folder/reprotest.log" 2>&1 || { tail -n 60 "$folder/reprotest.log" >&2; fail "reprotest failed"; }
  grep -E '^(Reproduction successful|No differences in)' "$folder/reprotest.log"
  rm -rf "$folder"
}

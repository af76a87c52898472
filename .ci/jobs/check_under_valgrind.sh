# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# valgrind runs the static Release build and the installed program, with
# memcheck and with callgrind, and each prints the bill as it would alone
# and ends with status 0; memcheck finds nothing in the installed program.
# (In the static program it finds the static C library's own start and
# exit code, as in any static program, which is left to it.)
check_under_valgrind() {
  stage "the Release build and the installed program under valgrind"
  cmake --workflow --preset release >/dev/null
  package_built
  local program tool out
  out=$(mktemp -d)
  for program in "$PWD/build/release/hotelbill" "$package/root/usr/bin/hotelbill"; do
    for tool in memcheck callgrind; do
      local strict=()
      [ "$tool" = memcheck ] && [ "$program" != "$PWD/build/release/hotelbill" ] &&
        strict=(--error-exitcode=99)
      local status=0
      (cd "$out" && setsid -w valgrind --tool="$tool" -q "${strict[@]}" "$program") \
        <e2e/fixtures/worked_bill.answers >"$out/bill" 2>"$out/log" || status=$?
      [ "$status" -eq 0 ] ||
        { cat "$out/log" >&2; fail "$program under $tool ended with status $status"; }
      cmp "$out/bill" e2e/fixtures/worked_bill.expected ||
        { cat "$out/log" >&2; fail "$program printed another bill under $tool"; }
    done
    echo "ci: the bill and status 0 under memcheck and callgrind: $program"
  done
  [ -n "$(find "$out" -name 'callgrind.out.*')" ] || fail "callgrind wrote no counts"
  rm -rf "$out"
}

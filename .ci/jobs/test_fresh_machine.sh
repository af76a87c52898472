# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The README's set-up commands, read from its "Set up" section and run as
# written, in the clone, as root, in a fresh root of each release with no
# more than a new machine of this kind has (git, cmake, ninja-build, g++,
# googletest and clang, and no mount(8)): the first must print the bill,
# the second pass every test. Then every test again as an ordinary user,
# and where it lacks CAP_SYS_RESOURCE.
test_fresh_machine() {
  local commands
  mapfile -t commands < <(sed -n '/^## Set up$/,/^## /s/^    //p' README.md)
  [ "${#commands[@]}" -eq 2 ] ||
    fail "the README's Set up shows ${#commands[@]} commands, not 2"
  local release root
  for release in "${releases[@]}"; do
    stage "the README's set-up commands on a fresh Debian $release"
    root=$(mktemp -d)
    debian_root "$release" "$root/fresh" apt git,cmake,ninja-build,g++,googletest,clang
    git clone --quiet "$PWD" "$root/fresh/root/hotelbill"
    # Each command in the clone, with no terminal: the bill is printed
    # without waiting for a key.
    local run='cd /root/hotelbill && sh -ec "$1"' start
    start=$(date +%s)
    in_fresh_root "$root/fresh" setsid -w sh -ec "$run" run "${commands[0]}" \
      <e2e/fixtures/worked_bill.answers >"$root/first.log" 2>&1 ||
      { tail -n 40 "$root/first.log" >&2; fail "the README's first command failed"; }
    grep -qF 'Gesamtkosten (mit Rev.) ...........: 3419.6' "$root/first.log" ||
      { tail -n 40 "$root/first.log" >&2; fail "the README's first command printed no bill"; }
    echo "ci: the bill in $(($(date +%s) - start)) s from: ${commands[0]}"
    start=$(date +%s)
    in_fresh_root "$root/fresh" setsid -w sh -ec "$run" run "${commands[1]}" \
      </dev/null >"$root/second.log" 2>&1 ||
      { tail -n 60 "$root/second.log" >&2; fail "the README's second command failed"; }
    echo "ci: $(grep -E '^[0-9]+% tests passed' "$root/second.log") in $(($(date +%s) - start)) s from: ${commands[1]}"
    local details=$root/fresh/root/hotelbill/build/test/Testing/Temporary/LastTest.log
    skipped "$root/second.log" "$details"
    # The same tests as nobody, who owns the clone and nothing else, and
    # may pass through root's home to it.
    chown -R 65534:65534 "$root/fresh/root/hotelbill"
    chmod o+x "$root/fresh/root"
    in_fresh_root "$root/fresh" setsid -w setpriv --reuid=65534 --regid=65534 \
      --clear-groups --inh-caps=-all env HOME=/tmp \
      ctest --test-dir /root/hotelbill/build/test --output-on-failure \
      </dev/null >"$root/user.log" 2>&1 ||
      { tail -n 60 "$root/user.log" >&2; fail "the tests failed as an ordinary user"; }
    echo "ci: $(grep -E '^[0-9]+% tests passed' "$root/user.log") as an ordinary user"
    skipped "$root/user.log" "$details"
    remove_root "$root"
  done
}

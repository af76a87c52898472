# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# CI installs all it uses: in a fresh Debian 12 root that has git alone
# (mmdebstrap's minbase), a clone runs .ci/run's install and then the
# stages that need no nested root, which run there instead of here: the
# native builds, static analysis, fuzzing and the Windows build.
test_from_git_alone() {
  stage "CI's install, and the stages that need no nested root, in a fresh Debian bookworm root with git alone"
  local root start
  root=$(mktemp -d)
  debian_root bookworm "$root/fresh" minbase git
  git clone --quiet "$PWD" "$root/fresh/root/hotelbill"
  start=$(date +%s)
  in_fresh_root "$root/fresh" setsid -w sh -ec '
    cd /root/hotelbill
    CI=true bash .ci/run test_native_builds static_analysis fuzz_answer_reader test_windows_build
  ' </dev/null >"$root/run.log" 2>&1 ||
    { tail -n 80 "$root/run.log" >&2; fail "CI failed in a fresh root with git alone"; }
  sed -n 's/^ci: /ci: in the fresh root: /p' "$root/run.log"
  echo "ci: CI's install and four stages in $(($(date +%s) - start)) s in a root with git alone"
  remove_root "$root"
}

# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

check_reproducible_windows_packages() {
  stage "the Windows zip and installer again, in another folder, with another umask and time zone"
  windows_built
  local again msi=build/windows/hotelbill-$version-win64.msi
  again=$(mktemp -d)
  git clone --quiet "$PWD" "$again/hotelbill"
  (cd "$again/hotelbill" && umask 077 && TZ=Asia/Tokyo cmake --workflow --preset windows) \
    >"$again/build.log" 2>&1 || { tail -n 40 "$again/build.log" >&2; fail "the second Windows build failed"; }
  local package
  for package in "$zip" "$msi"; do
    cmp "$package" "$again/hotelbill/$package" ||
      fail "$package is not the same from a second build"
    echo "ci: $package is the same from both builds"
  done
  rm -rf "$again"
}

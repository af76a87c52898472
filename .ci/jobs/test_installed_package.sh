# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The installed package's own tests (debian/tests), run by autopkgtest on
# this machine, with the package just built installed by apt.
test_installed_package() {
  stage "autopkgtest: the installed package's tests"
  package_built
  local source="$package/source" status=0
  rm -rf "$source" "$package/autopkgtest"
  git clone --quiet "$PWD" "$source"
  autopkgtest --output-dir "$package/autopkgtest" "$deb" "$source/" -- null ||
    status=$?
  cat "$package/autopkgtest/summary"
  [ "$status" -eq 0 ] || fail "autopkgtest exited $status"
  mkdir -p build/autopkgtest
  cp "$package/autopkgtest/artifacts/menu-entry.png" build/autopkgtest/
  echo "ci: the menu entry's screenshot: build/autopkgtest/menu-entry.png"
}

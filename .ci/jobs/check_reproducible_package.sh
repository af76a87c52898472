# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

check_reproducible_package() {
  stage "the package again, in another folder, later, with another umask, time zone and locale"
  package_built
  local again built
  again=$(mktemp -d)
  mkdir -p "$again/a/deeper/folder"
  sleep 2
  (umask 077 && TZ=Pacific/Kiritimati LC_ALL=C DEB_BUILD_OPTIONS=nocheck \
     build_package "$again/a/deeper/folder" -b -Pnocheck)
  for built in "$package"/*.deb; do
    cmp "$built" "$again/a/deeper/folder/$(basename "$built")" ||
      fail "$(basename "$built") is not the same from a second build"
  done
  echo "ci: $(cd "$package" && echo *.deb) are the same from both builds"
  rm -rf "$again"
}

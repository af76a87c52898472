# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The versions of hotelbill that wine has registered as installed, one a
# line.
installed_versions() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' |
    awk '/^HKEY/ { if (name == "hotelbill") print version; name = version = "" }
         $1 == "DisplayName" { name = $3 }
         $1 == "DisplayVersion" { version = $3 }
         END { if (name == "hotelbill") print version }'
}

# Fails unless wine has exactly the versions given registered, in order.
expect_installed() {
  local want=$* got
  got=$(installed_versions | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] ||
    fail "installed: \"$got\", not \"$want\""
}

# The installer's product code for the version given.
product_code() {
  cmake -DVERSION="$1" -P cmake/product_code.cmake
}

# Builds in folder this commit's installer as version as, from the WiX
# source the build filled in; with "released", without the Upgrade table,
# as 1.0.0 was released.
installer_as() {
  local folder=$1 as=$2 released=${3:-}
  mkdir -p "$folder"
  cp build/windows/msi/* "$folder/"
  sed -i -e "s/Version=\"$version\"/Version=\"$as\"/" \
    -e "s/Product Id=\"$(product_code "$version")\"/Product Id=\"$(product_code "$as")\"/" \
    "$folder/hotelbill.wxs"
  grep -q "Product Id=\"$(product_code "$as")\"" "$folder/hotelbill.wxs" ||
    fail "the installer as $as has not the product code of $as"
  [ -z "$released" ] || sed -i '/<MajorUpgrade /d' "$folder/hotelbill.wxs"
  (cd "$folder" && wixl --arch x64 -o "hotelbill-$as-win64.msi" hotelbill.wxs)
}

# The installer under wine, as a Windows user meets it: installed over
# 1.0.0, which it replaces, the installed program run on an answer file,
# uninstalled with nothing left; and refused over a newer version.
test_windows_installer() {
  stage "the Windows installer under wine: upgrade, run, uninstall, no downgrade"
  tests_built
  windows_built
  wine_started
  local msi=build/windows/hotelbill-$version-win64.msi
  echo "ci: $(basename "$msi") installs:"
  msiinfo export "$msi" File | tail -n +4 | cut -f 3,4
  msiinfo export "$msi" Shortcut | tail -n +4 | cut -f 2,3,5
  msiinfo suminfo "$msi" | grep -qx 'Template: x64;1031' ||
    fail "the installer's summary is not in German (1031)"
  local others
  others=$(mktemp -d)
  installer_as "$others/released" 1.0.0 released
  installer_as "$others/newer" 9.9.9
  # No menu entries on this machine for what wine installs.
  export WINEDLLOVERRIDES=winemenubuilder.exe=d
  "$wine" msiexec /i "$others/released/hotelbill-1.0.0-win64.msi" /qn </dev/null
  expect_installed 1.0.0
  "$wine" msiexec /i "$msi" /qn </dev/null
  expect_installed "$version"
  echo "ci: $version replaced 1.0.0"
  # A second build of this commit is this installer, byte for byte
  # (check_reproducible_windows_packages), so its product code is this
  # one's: installed again, it is still one product.
  "$wine" msiexec /i "$msi" /qn </dev/null
  expect_installed "$version"
  local installed="$WINEPREFIX/drive_c/Program Files/hotelbill" file
  for file in hotelbill.exe README.txt LICENSE.txt worked_bill.answers; do
    [ -f "$installed/$file" ] || fail "the installer put no $file in Program Files"
  done
  expect_crlf "$installed/README.txt" "$installed/LICENSE.txt"
  msiinfo export "$msi" Property | grep -q "^ProductCode"$'\t'"{$(product_code "$version")}"$'\r' ||
    fail "the installer's product code is not the one of $version"
  [ -n "$(find "$WINEPREFIX/drive_c" -name Hotelkostenberechnung.lnk)" ] ||
    fail "the installer made no Start-menu shortcut"
  # The harness splits its command at blanks: reach the folder by a name
  # without one.
  ln -sfn "$installed" build/windows/installed
  HOTELBILL_COMMAND="$wine $PWD/build/windows/installed/hotelbill.exe" \
  HOTELBILL_WINDOWS=1 build/test/e2e/e2e_test \
    --gtest_filter='Transcript.MatchesTheExpectedBytes:Transcript.HelpAndVersionNeedNoInput'
  rm build/windows/installed
  "$wine" msiexec /x "$msi" /qn </dev/null
  local left
  left=$(find "$WINEPREFIX/drive_c" \( -path '*/Program Files/hotelbill*' -o -name Hotelkostenberechnung.lnk \))
  [ -z "$left" ] || fail "left after uninstalling: $left"
  ! "$wine" reg query 'HKLM\Software\hotelbill' >/dev/null 2>&1 ||
    fail "the registry still holds hotelbill's key"
  expect_installed
  echo "ci: installed, ran and uninstalled, nothing left"

  "$wine" msiexec /i "$others/newer/hotelbill-9.9.9-win64.msi" /qn </dev/null
  if "$wine" msiexec /i "$msi" /qn </dev/null; then
    fail "$version was installed over 9.9.9"
  fi
  expect_installed 9.9.9
  "$wine" msiexec /x "$others/newer/hotelbill-9.9.9-win64.msi" /qn </dev/null
  expect_installed
  echo "ci: $version refused to replace 9.9.9"
  unset WINEDLLOVERRIDES
  rm -rf "$others"
}

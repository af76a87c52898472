# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

test_windows_build() {
  stage "Windows build, transcripts and the key wait under wine"
  tests_built
  cmake --workflow --preset windows
  wine_started
  # The key wait first: after some dozens of runs without a console, wine
  # 8's _getch no longer sees the keys of a later console until its server
  # starts anew.
  local tests
  for tests in 'WindowsKeyWait.*' 'Transcript.*'; do
    HOTELBILL_COMMAND="$wine $PWD/build/windows/hotelbill.exe" \
    HOTELBILL_WINDOWS=1 build/test/e2e/e2e_test --gtest_filter="$tests"
  done

  stage "the Windows zip"
  test "$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')" = "LICENSE.txt README.txt hotelbill.exe worked_bill.answers " ||
    fail "$zip holds other files than it should"
  # Its README is written for Windows: it names the example beside it and
  # no manual page. Its texts open with a double-click, in Notepad too.
  local texts
  texts=$(mktemp -d)
  (cd "$texts" && cmake -E tar xf "$OLDPWD/$zip" README.txt LICENSE.txt)
  grep -q 'hotelbill.exe < worked_bill.answers' "$texts/README.txt" &&
    ! grep -q 'man hotelbill' "$texts/README.txt" ||
    fail "the zip's README is not the one for Windows"
  expect_crlf "$texts/README.txt" "$texts/LICENSE.txt"
  rm -rf "$texts"
}

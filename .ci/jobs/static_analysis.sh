# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

static_analysis() {
  stage "static analysis"
  tests_built
  cmake --preset fuzz >/dev/null
  # The Windows key wait is built by the Windows build alone.
  git ls-files '*.cpp' ':!console/answer_reader_fuzzer.cpp' \
    ':!app/terminal/key_wait_windows.cpp' |
    xargs -P "$(nproc)" -n 1 clang-tidy -p build/test --quiet
  clang-tidy -p build/fuzz --quiet console/answer_reader_fuzzer.cpp
  cppcheck --project=build/test/compile_commands.json --library=googletest \
    --enable=warning,performance,portability,style --inline-suppr \
    --suppress=missingIncludeSystem --error-exitcode=1 -q -i build
  desktop-file-validate packaging/hotelbill.desktop
  # The table of characters a complaint shows is written from Debian's
  # Unicode data, never by hand.
  tools/shown_characters | diff -u console/shown_characters.inc - ||
    fail "console/shown_characters.inc differs from what tools/shown_characters writes"
  appstreamcli validate --no-net --strict build/test/packaging/org.example.hotelbill.metainfo.xml
  # It lists every release of the changelog, newest first, each with its
  # date and its notes in English and in German.
  local metainfo=build/test/packaging/org.example.hotelbill.metainfo.xml
  [ "$(grep -o '<release version="[^"]*" date="[^"]*"' "$metainfo" | tr '\n' ' ')" = \
    "$(dpkg-parsechangelog -l debian/changelog --all --format rfc822 |
       awk '/^Version:/ { v = $2 }
            /^Date:/ { sub(/^Date: /, ""); date = "date -u -d \"" $0 "\" +%F"
                       date | getline d; close(date)
                       printf "<release version=\"%s\" date=\"%s\" ", v, d }')" ] ||
    fail "the AppStream releases are not the changelog's"
  awk '/<release / { en = de = 0 } /<li>/ { en = 1 } /<li xml:lang="de">/ { de = 1 }
       /<\/release>/ && !(en && de) { bad = 1 } END { exit bad }' "$metainfo" ||
    fail "an AppStream release has no notes in English or in German"
}

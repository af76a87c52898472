# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# Every mutant of the product lines changed since the release before the
# newest, so that no new line of behaviour goes unpinned, and a sample of
# 60 of the others, chosen by the commit under test, so that each commit
# draws another. Every one must fail a test or be recorded as equivalent
# beside its line, and every record must hold. A range larger than about
# twenty minutes of this machine's processors (150 mutants a processor)
# gives way to its newest changes.
check_mutation_sample() {
  local since
  since=$(release_commits | sed -n 2p)
  [ -n "$since" ] || fail "no release before $version found"
  stage "every mutant of the product lines changed since the release before $version (${since:0:7}), and 60 others"
  tools/mutate --since "$since" --most $((150 * $(nproc))) \
    --sample 60 --seed "$(git rev-parse HEAD)"
  # The sanitizers tell apart what no test of the test build can (a buffer
  # a byte short): under them, a record that says so must see its mutant
  # killed, and every other recorded equivalent must still survive. All of
  # them here (20 a processor, the same twenty minutes at most); on a
  # smaller machine, as many as that, drawn by the commit.
  stage "the recorded mutants, under the sanitizers"
  tools/mutate --preset sanitize --recorded --sample $((20 * $(nproc))) \
    --seed "$(git rev-parse HEAD)"
}

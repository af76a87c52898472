# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

fuzz_answer_reader() {
  stage "fuzzing the answer reader for 60 s"
  cmake --workflow --preset fuzz
  mkdir -p build/fuzz/corpus
  build/fuzz/console/answer_reader_fuzzer -max_total_time=60 -max_len=4096 \
    -artifact_prefix=build/fuzz/ build/fuzz/corpus console/answer_reader_corpus
}

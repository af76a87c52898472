#!/usr/bin/env bash
# Measures a Release build of hotelbill against what it should cost:
#  1. one redirected-input bill against bench/floor.cpp, a program that only
#     reads 25 words and writes the same bytes with the same flushes
#     (wall time over alternating runs, and instructions under callgrind);
#  2. 256 MiB of white space before the answers, against LC_ALL=C wc -w on
#     the same file;
#  3. peak memory for that input and for one 256 MiB answer.
# Needs valgrind and GNU time (Debian's valgrind and time). Takes about a
# minute; prints ratios, lower is better.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-300}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --workflow --preset release >/dev/null
program=build/release/hotelbill
floor="$scratch/floor"
c++ -O3 -DNDEBUG -std=c++17 -o "$floor" bench/floor.cpp
answers=e2e/fixtures/worked_bill.answers
cmp -s <("$floor" <"$answers") <(setsid -w "$program" <"$answers") ||
  { echo "bench: floor and hotelbill write different bytes" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Seconds that one run of "$@" takes, with standard input from $input. The
# runs are detached from any terminal, so the key wait never waits.
seconds() {
  local start=$EPOCHREALTIME
  setsid -w "$@" <"$input" >/dev/null 2>&1 || true
  echo "$EPOCHREALTIME - $start" | bc -l
}

# Median seconds of each command, over alternating runs.
alternate() {
  local count=$1 first=$2 second=$3 i
  : >"$scratch/a"; : >"$scratch/b"
  for ((i = 0; i < count; i++)); do
    seconds $first >>"$scratch/a"
    seconds $second >>"$scratch/b"
  done
  echo "$(median <"$scratch/a") $(median <"$scratch/b")"
}

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" \
    2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}

peak_kib() {
  /usr/bin/time -f '%M' -o "$scratch/peak" setsid -w "$program" \
    <"$1" >/dev/null 2>&1 || true
  tail -n 1 "$scratch/peak"
}

ratio() { echo "scale=3; $1 / $2" | bc -l; }

input=$answers
read -r bill_time floor_time < <(alternate "$runs" "$program" "$floor")
bill_instr=$(instructions "$program")
floor_instr=$(instructions "$floor")

blanks="$scratch/blanks"
head -c $((256 << 20)) < <(yes ' ') >"$blanks"
cat "$answers" >>"$blanks"
input=$blanks
read -r scan_time wc_time < <(alternate 5 "$program" "env LC_ALL=C wc -w")

word="$scratch/word"
head -c $((256 << 20)) /dev/zero | tr '\0' 7 >"$word"

echo "one bill, hotelbill / floor: wall time $(ratio "$bill_time" "$floor_time")," \
  "instructions $(ratio "$bill_instr" "$floor_instr") (target: at most 1.05)"
echo "  $bill_time s vs $floor_time s median of $runs; $bill_instr vs $floor_instr instructions"
echo "256 MiB of white space, hotelbill / wc -w: $(ratio "$scan_time" "$wc_time") (target: at most 1)"
echo "  $scan_time s vs $wc_time s median of 5"
echo "peak memory: $(peak_kib "$blanks") KiB after 256 MiB of white space," \
  "$(peak_kib "$word") KiB for a 256 MiB answer (target: under 8192 KiB)"

#!/usr/bin/env bash
# Measures the Release build of hotelbill, and the build a Debian package
# installs, against what their work should cost, and prints one table:
#  - one redirected-input bill against bench/floor.c (a static C program
#    that reads 25 words and writes the same bytes with the same flushes)
#    and against mawk running bench/bill.awk (the same bill from an awk
#    script), after checking that all three write the same bytes; and its
#    instructions under callgrind;
#  - the same for hotelbill built with the package's flags (dpkg-buildflags
#    with hardening=+all, linked dynamically), against bench/floor.c built
#    with the same flags, with the libraries the program needs at run time;
#  - the floors are confined as the program is, and the Release build is
#    measured against itself built unconfined (HOTELBILL_CONFINE=OFF);
#  - 256 MiB of blanks, of `yes ' '` output, of tabs and of a random mix of
#    all six white-space characters before the answers, against
#    bench/read_loop.c (a bare loop of 64 KiB read()s) and LC_ALL=C wc -w
#    on the same file; and one 256 MiB answer, which the program refuses
#    after its first 1001 characters, so it must take no time at all;
#  - hotelbill's peak resident memory on each input.
# Times are medians of runs interleaved in one driver (bench/compare.c);
# a ratio is the median over rounds of hotelbill's time over the other's in
# the same round. Needs a C compiler, mawk, valgrind and dpkg-dev. BENCH_MIB (default
# 256) sets the size of the large inputs, BENCH_RUNS (default 301) the runs
# of one bill, BENCH_SCAN_RUNS (default 15) the runs of each large input.
# Takes about three minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${BENCH_MIB:-256}
runs=${BENCH_RUNS:-301}
scan_runs=${BENCH_SCAN_RUNS:-15}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --workflow --preset release >/dev/null
program=build/release/hotelbill
cc -O2 -o "$scratch/compare" bench/compare.c
# The hardening that the build adds to the program beyond Debian's flags,
# wherever the compiler has it, is given to the floors as well.
hardening=
for flag in -fstack-clash-protection -fcf-protection; do
  if echo 'int main(void) { return 0; }' |
       cc -Werror "$flag" -x c -o /dev/null - 2>/dev/null; then
    hardening="$hardening $flag"
  fi
done
# The floors are confined as the program is, by the program's own code:
# confined_floor.cpp and what it needs, compiled with the floor's flags.
confined_floor() {  # output, then the flags
  local output=$1 source objects=()
  shift
  for source in app/confinement/confinement_linux.cpp app/confinement/call_filter.cpp bench/confined_floor.cpp; do
    objects+=("$output.$(basename "$source").o")
    c++ -std=c++17 -fno-exceptions -fno-rtti "$@" -I. -c "$source" -o "${objects[-1]}"
  done
  cc "$@" -o "$output" bench/floor.c "${objects[@]}"
}
# shellcheck disable=SC2086  # the flags are words
confined_floor "$scratch/floor" -O2 $hardening -static
cc -O2 -static -o "$scratch/read_loop" bench/read_loop.c
answers=e2e/fixtures/worked_bill.answers

# The installed program: built as debhelper builds the package, with
# Debian's flags and no build type of CMake's own, and a floor with the
# same flags.
(
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  for confine in ON OFF; do
    build=build/packaged
    [[ $confine == ON ]] || build=build/packaged-unconfined
    CXXFLAGS="$CXXFLAGS $CPPFLAGS" cmake -S . -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DHOTELBILL_CONFINE=$confine >/dev/null
    cmake --build "$build" >/dev/null
  done
  # shellcheck disable=SC2086  # the flags are words
  confined_floor "$scratch/floor_packaged" $CFLAGS $hardening $CPPFLAGS $LDFLAGS
)
# The Release build once more, unconfined, for what confinement costs.
cmake --preset release -B build/release-unconfined -DHOTELBILL_CONFINE=OFF >/dev/null
cmake --build build/release-unconfined >/dev/null
unconfined=build/release-unconfined/hotelbill
packaged=build/packaged/hotelbill
needed=$(readelf -d "$packaged" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')

# The same bytes, or the comparison means nothing.
setsid -w "$program" <"$answers" >"$scratch/bill"
for other in "$scratch/floor" "$scratch/floor_packaged" "$packaged" "$unconfined" \
             "mawk -f bench/bill.awk"; do
  cmp -s "$scratch/bill" <(setsid -w $other <"$answers") ||
    { echo "bench: $other writes other bytes than hotelbill" >&2; exit 1; }
done

# compare prints: name, median seconds, peak KiB, median ratio to the first.
field() { awk -v name="$1" -v column="$2" '$1 == name { print $column }' "$3"; }
inverse() { awk -v r="$1" 'BEGIN { printf "%.2f", 1 / r }'; }

"$scratch/compare" "$runs" "$answers" \
  hotelbill "$program" -- floor "$scratch/floor" -- \
  mawk mawk -f bench/bill.awk >"$scratch/bill.times"
"$scratch/compare" "$runs" "$answers" \
  hotelbill "$packaged" -- floor "$scratch/floor_packaged" -- \
  mawk mawk -f bench/bill.awk >"$scratch/packaged.times"
"$scratch/compare" "$runs" "$answers" \
  hotelbill "$program" -- unconfined "$unconfined" >"$scratch/confinement.times"
count_instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$1" <"$answers" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}
# valgrind runs in the program's own process, where the call filter would
# hold valgrind too: the instructions are those of the unconfined builds,
# and confinement's own are counted apart. They are a few hundred: the
# filter is built in user space, the rest is the kernel's.
instructions=$(count_instructions "$unconfined")
packaged_instructions=$(count_instructions build/packaged-unconfined/hotelbill)

make_input() {  # name, then a command that writes white space forever
  local name=$1
  shift
  head -c $((mib << 20)) < <("$@" 2>/dev/null || true) >"$scratch/$name"
  cat "$answers" >>"$scratch/$name"
}
# One MiB of the six white-space characters at random, over and over.
awk 'BEGIN { srand(1); for (i = 0; i < 1048576; i++)
  printf "%s", substr(" \t\n\r\v\f", int(rand() * 6) + 1, 1) }' >"$scratch/mix1"
random_white_space() { while cat "$scratch/mix1"; do :; done; }
make_input blanks tr '\0' ' ' </dev/zero
make_input yes yes ' '
make_input tabs tr '\0' '\t' </dev/zero
make_input mix random_white_space
head -c $((mib << 20)) /dev/zero | tr '\0' 7 >"$scratch/answer"

printf '| input | hotelbill | C floor | mawk | wc -w | read() loop | hotelbill against | target | peak KiB |\n'
printf '| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n'
t=$scratch/bill.times
printf '| one bill, static (Release), %s instructions (target at most 250000) | %s s | %s s | %s s | | | %s x floor, %s x mawk | at most 1.1, under 1.0 | %s |\n' \
  "$instructions" "$(field hotelbill 2 "$t")" "$(field floor 2 "$t")" \
  "$(field mawk 2 "$t")" "$(inverse "$(field floor 4 "$t")")" \
  "$(inverse "$(field mawk 4 "$t")")" "$(field hotelbill 3 "$t")"
t=$scratch/packaged.times
printf '| one bill, as packaged (needs %s), %s instructions | %s s | %s s | %s s | | | %s x floor, %s x mawk | at most 1.1, under 1.0 | %s |\n' \
  "${needed% }" "$packaged_instructions" "$(field hotelbill 2 "$t")" \
  "$(field floor 2 "$t")" "$(field mawk 2 "$t")" \
  "$(inverse "$(field floor 4 "$t")")" "$(inverse "$(field mawk 4 "$t")")" \
  "$(field hotelbill 3 "$t")"
t=$scratch/confinement.times
printf '| one bill, static (Release), confined against itself unconfined | %s s | | | | | %s x unconfined | at most 1.2 | %s |\n' \
  "$(field hotelbill 2 "$t")" "$(inverse "$(field unconfined 4 "$t")")" \
  "$(field hotelbill 3 "$t")"

for input in blanks yes tabs mix answer; do
  case $input in
    blanks) what="$mib MiB of blanks" ;;
    yes) what="$mib MiB of yes ' '" ;;
    tabs) what="$mib MiB of tabs" ;;
    mix) what="$mib MiB of mixed white space" ;;
    answer) what="one $mib MiB answer, refused at its 1001st character" ;;
  esac
  t=$scratch/$input.times
  "$scratch/compare" "$scan_runs" "$scratch/$input" \
    hotelbill "$program" -- read "$scratch/read_loop" -- \
    wc env LC_ALL=C wc -w >"$t"
  printf '| %s | %s s | | | %s s | %s s | %s x read() | at most 1.7 | %s |\n' \
    "$what" "$(field hotelbill 2 "$t")" "$(field wc 2 "$t")" \
    "$(field read 2 "$t")" "$(inverse "$(field read 4 "$t")")" \
    "$(field hotelbill 3 "$t")"
done
echo "peak memory target: at most 2048 KiB on every input"

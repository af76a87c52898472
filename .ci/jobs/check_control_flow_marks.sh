# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# Where the loader enters the packaged program, it finds the control-flow
# protection's mark (the program is stripped: found by address).
check_control_flow_marks() {
  stage "the packaged program's entry points carry the control-flow mark"
  package_built
  local program=$package/root/usr/bin/hotelbill tag address
  for tag in INIT FINI; do
    address=$(readelf -d "$program" | awk -v tag="($tag)" '$2 == tag { print $3 }')
    objdump -d --no-show-raw-insn --start-address="$address" \
      --stop-address=$((address + 4)) "$program" | grep -q endbr64 ||
      fail "DT_$tag ($address) does not begin with endbr64"
  done
}

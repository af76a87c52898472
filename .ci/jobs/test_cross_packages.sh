# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# Cross-builds the package for arch as Debian's cross builds are done,
# checks it and runs the transcripts against the program it installs.
cross_package() {
  local arch=$1 triplet=$2 cpu=$3 folder
  tests_built
  folder=$(mktemp -d)
  DEB_BUILD_OPTIONS=nocheck build_package "$folder" -b -a "$arch" -Pcross,nocheck
  local name=hotelbill_${packaged_version}_$arch
  lint "$folder/$name.changes"
  check_needs_libc_alone "$folder/$name.deb"
  dpkg-deb -x "$folder/$name.deb" "$folder/root"
  HOTELBILL_COMMAND="/usr/bin/qemu-$cpu-static -L /usr/$triplet $folder/root/usr/bin/hotelbill" \
    build/test/e2e/e2e_test --gtest_filter='Transcript.*'
  rm -rf "$folder"
}

# Cross-builds the package for arch in a fresh buildd root of release,
# whose libraries of arch match its own, checks it and runs the
# transcripts against the program it installs, with the root's own
# libraries of arch.
cross_package_in_root() {
  local release=$1 arch=$2 cpu=$3 root start
  stage "the $arch package, cross-built in a Debian $release root"
  tests_built
  root=$(mktemp -d)
  # The release and its updates, without its security updates, which the
  # archive may not serve for arch as soon as for this machine's own: the
  # two architectures' C libraries must be the same version.
  debian_root "$release" "$root/fresh" buildd git "$release $release-updates"
  git clone --quiet "$PWD" "$root/fresh/build/hotelbill"
  start=$(date +%s)
  in_fresh_root "$root/fresh" setsid -w sh -ec '
    dpkg --add-architecture "$1"
    apt-get update -q
    apt-get install -q -y --no-install-recommends "crossbuild-essential-$1" \
      "libc6-dev:$1" "libstdc++6:$1"
    cd /build/hotelbill
    apt-get build-dep -q -y -a "$1" -Pcross,nocheck ./
    DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -a "$1" -Pcross,nocheck
  ' cross "$arch" </dev/null >"$root/build.log" 2>&1 ||
    { tail -n 60 "$root/build.log" >&2; fail "the $arch package did not build in a $release root"; }
  echo "ci: the $arch package built in $(($(date +%s) - start)) s"
  local name=hotelbill_${packaged_version}_$arch
  lint "$root/fresh/build/$name.changes"
  check_needs_libc_alone "$root/fresh/build/$name.deb"
  dpkg-deb -x "$root/fresh/build/$name.deb" "$root/installed"
  HOTELBILL_COMMAND="/usr/bin/qemu-$cpu-static -L $root/fresh $root/installed/usr/bin/hotelbill" \
    build/test/e2e/e2e_test --gtest_filter='Transcript.*'
  remove_root "$root"
}

test_cross_packages() {
  local target arch triplet cpu log
  for target in arm64:aarch64-linux-gnu:aarch64 armhf:arm-linux-gnueabihf:arm; do
    IFS=: read -r arch triplet cpu <<<"$target"
    stage "the $arch package, cross-built"
    # A cross build needs the target's C and C++ libraries from the
    # archive, at the same version as this machine's own. When the archive
    # has not built them yet for arch, this step alone is skipped, saying
    # why.
    local foreign=(crossbuild-essential-$arch libc6-dev:$arch libstdc++6:$arch)
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      dpkg --add-architecture "$arch"
      apt-get update >/dev/null
    fi
    if ! log=$(DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${foreign[@]}" 2>&1); then
      if grep -q 'unmet dependencies' <<<"$log"; then
        echo "ci: SKIPPED the $arch package: the archive's $arch packages cannot be installed beside this machine's:"
        grep -A20 'unmet dependencies' <<<"$log" | head -n 20
        continue
      fi
      fail "the $arch packages cannot be installed: $log"
    fi
    cross_package "$arch" "$triplet" "$cpu"
  done
  # armel's libraries lag behind this machine's C library in the archive
  # now and then, and riscv64 is Debian's from 13 on: each in a root of
  # its own release.
  cross_package_in_root bookworm armel arm
  cross_package_in_root trixie riscv64 riscv64
}

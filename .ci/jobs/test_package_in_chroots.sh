# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The package built as Debian's build daemons build it (sbuild in its
# unshare mode): in a plain chroot of a fresh buildd root of each release,
# whose / is no mount point, with a /dev and /proc of its own and no
# terminal, as root, every test run with as many jobs as the machine has
# processors. Debian 13's lintian then checks it, whose policy it follows.
test_package_in_chroots() {
  local release root start
  for release in "${releases[@]}"; do
    stage "the package with its tests, as root in a plain Debian $release chroot"
    root=$(mktemp -d)
    debian_root "$release" "$root/fresh" buildd git
    git clone --quiet "$PWD" "$root/fresh/build/hotelbill"
    start=$(date +%s)
    in_fresh_root "$root/fresh" setsid -w sh -ec '
      cd /build/hotelbill
      ! mountpoint -q /
      apt-get update -q
      apt-get build-dep -q -y ./
      DEB_BUILD_OPTIONS="parallel=$1" dpkg-buildpackage -us -uc -b
    ' build "$(nproc)" </dev/null >"$root/build.log" 2>&1 ||
      { tail -n 60 "$root/build.log" >&2; fail "the package did not build in a plain $release chroot"; }
    echo "ci: $(grep -E '^[0-9]+% tests passed' "$root/build.log") in a build of $(($(date +%s) - start)) s"
    skipped "$root/build.log"
    if [ "$release" = trixie ]; then
      in_fresh_root "$root/fresh" setsid -w sh -ec '
        apt-get install -q -y --no-install-recommends lintian >/dev/null
        cd /build
        lintian --pedantic --fail-on error,warning,pedantic hotelbill_*.changes
        echo "ci: lintian $(dpkg-query -W -f="\${Version}" lintian) finds nothing"
      ' </dev/null || fail "Debian $release's lintian finds fault with the package"
    fi
    remove_root "$root"
  done
}

# shellcheck shell=bash
# The helpers that .ci/run and its jobs (.ci/jobs/) share: what the stages
# derive from the tree (facts), how they build what they need once, and
# the fresh Debian roots some of them run in. Sourced, never run.

stage() { echo "ci: $*"; }

fail() { echo "ci: $*" >&2; exit 1; }

# Debian's checks of a package, down to the pedantic ones. The package
# follows Debian 13's policy, which Debian 12's lintian does not know yet:
# there it would call the Standards-Version too new. Debian 13's lintian
# checks the package whole, in its chroot (test_package_in_chroots).
lint() {
  lintian --pedantic --fail-on error,warning,pedantic \
    --suppress-tags newer-standards-version "$@"
}

# What a fresh machine lacks, installed from Debian's archive: what the
# build needs, from debian/control, and CI's own tools, from .ci/packages,
# with each cross preset's compiler, by the triplet it names.
install_missing_packages() {
  local packages=() package
  mapfile -t packages < <(sed 's/#.*//; /^[[:space:]]*$/d' .ci/packages)
  local triplet
  for triplet in $(sed -n 's/.*"HOTELBILL_CROSS_TRIPLET": "\([^"]*\)".*/\1/p' CMakePresets.json); do
    packages+=("g++-$triplet")
  done
  local missing=()
  for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$package")
    fi
  done
  local build_deps=0
  command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps 2>/dev/null || build_deps=1
  if ((${#missing[@]} > 0 || build_deps)); then
    stage "installing what debian/control builds with${missing[*]:+, and ${missing[*]}}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends ./
    ((${#missing[@]} == 0)) ||
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# What the stages share, derived once from the tree, so that no stage
# hands another a value.
facts() {
  version=$(sed -n 's/^project(hotelbill VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
  packaged_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  # The Debian package of this commit, and the program it installs.
  package=$PWD/build/ci/package
  deb=$package/hotelbill_${packaged_version}_$(dpkg --print-architecture).deb
  zip=build/windows/hotelbill-$version-win64.zip
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver
  # Every cross preset: linux-ARCH.
  cross_architectures=$(cmake --list-presets | sed -n 's/^ *"linux-\([^"]*\)".*/\1/p')
}

# The test build, whose end-to-end tests other stages run against other
# programs; built, or brought up to date.
tests_built() {
  cmake --preset test >/dev/null
  cmake --build --preset test
}

# Whether folder holds what was built from the commit checked out: its
# stamp names that commit. built_from marks it so.
built_from_head() { [ "$(cat "$1/built-from" 2>/dev/null)" = "$(git rev-parse HEAD)" ]; }

built_from() { git rev-parse HEAD >"$1/built-from"; }

# The Windows build, the zip and the installer's source, of this commit.
windows_built() {
  [ -f "$zip" ] && built_from_head build/windows && return 0
  cmake --workflow --preset windows
  built_from build/windows
}

# One wine server for all runs, with no hold on this script's output, and
# a prefix made before the first run so that its set-up does not show.
wine_started() {
  export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all
  [ -z "${wine_running:-}" ] || return 0
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p </dev/null >/dev/null 2>&1
  trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  wine_running=1
}

# The Debian package of this commit in $package, built from a fresh clone
# with every test, and unpacked in $package/root.
package_built() {
  [ -f "$deb" ] && built_from_head "$package" && return 0
  rm -rf "$package"
  mkdir -p "$package"
  (umask 022 && TZ=UTC LC_ALL=C.UTF-8 build_package "$package")
  dpkg-deb -x "$deb" "$package/root"
  built_from "$package"
}

# The releases, newest first: the commits that set the version. A
# submission that changes the product ends with one (check_version), so
# that what changed since the release before the newest is that
# submission, found from the clone alone.
release_commits() {
  git log --format=%H -G'^project\(hotelbill VERSION ' -- CMakeLists.txt
}

# Runs a command in the Debian root fresh, as root, as a fresh machine's
# shell would: with a /dev of its own (device nodes on a tmpfs and a new
# devpts instance) and a /proc, in a mount namespace of its own, which
# takes the mounts with it when it ends, and a clean environment. The
# host's /dev is never bound into it.
in_fresh_root() {
  local fresh=$1
  shift
  unshare --mount --propagation private -- sh -ec '
    fresh=$1
    shift
    mount -t tmpfs -o mode=755,nosuid,noexec tmpfs "$fresh/dev"
    mknod -m 666 "$fresh/dev/null" c 1 3
    mknod -m 666 "$fresh/dev/zero" c 1 5
    mknod -m 666 "$fresh/dev/full" c 1 7
    mknod -m 666 "$fresh/dev/random" c 1 8
    mknod -m 666 "$fresh/dev/urandom" c 1 9
    mknod -m 666 "$fresh/dev/tty" c 5 0
    mkdir "$fresh/dev/pts" "$fresh/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$fresh/dev/pts"
    ln -s pts/ptmx "$fresh/dev/ptmx"
    ln -s /proc/self/fd "$fresh/dev/fd"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$fresh/dev/shm"
    mount -t proc -o nosuid,nodev,noexec proc "$fresh/proc"
    exec chroot "$fresh" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DEBIAN_FRONTEND=noninteractive "$@"
  ' in-fresh-root "$fresh" "$@"
}

# The Debian releases the project builds on, by code name: 12 and 13.
releases=(bookworm trixie)

# This machine's own apt sources of Debian, in deb822 form, for release:
# each entry that follows the machine's own release (bookworm, and its
# -updates and -security suites) follows release instead, from the same
# archive, so that a root of either comes from wherever this machine's
# packages come from, a mirror or a proxy. Entries of other archives are
# left out.
debian_sources() {
  local release=$1 own
  own=$(. /etc/os-release && echo "$VERSION_CODENAME")
  {
    # One-line entries, as deb822 ones: "deb [options] URI SUITE COMPONENT...".
    [ ! -f /etc/apt/sources.list ] ||
      awk '$1 == "deb" { sub(/^deb +(\[[^]]*\] +)?/, "")
                         printf "Types: deb\nURIs: %s\nSuites: %s\nComponents:", $1, $2
                         for (i = 3; i <= NF; i++) printf " %s", $i
                         print "\n" }' /etc/apt/sources.list
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
      [ ! -f "$file" ] || { cat "$file"; echo; }
    done
  } | awk -v own="$own" -v release="$release" '
    BEGIN { RS = ""; FS = "\n" }
    {
      keep = 0; entry = ""
      for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^#/) continue
        if (line ~ /^Suites:/) {
          n = split(substr(line, 8), suites, " ")
          line = "Suites:"
          for (j = 1; j <= n; j++) {
            if (suites[j] == own || index(suites[j], own "-") == 1) {
              keep = 1
              sub("^" own, release, suites[j])
            }
            line = line " " suites[j]
          }
        }
        if (line ~ /^Enabled: *no/) keep = -1
        entry = entry line "\n"
      }
      if (keep == 1) printf "%s\n", entry
    }'
}

# Makes a fresh root of Debian release in folder, of mmdebstrap's variant,
# with the packages given (a comma-separated list) besides, from this
# machine's own apt sources (or those of them of the suites named, a
# space-separated list, if any are); its resolver is this machine's.
debian_root() {
  local release=$1 folder=$2 variant=$3 include=$4 suites=${5:-} sources
  sources=$(mktemp --suffix=.sources)
  debian_sources "$release" >"$sources"
  if [ -n "$suites" ]; then
    # Only the entries whose suites are all among those named.
    awk -v keep=" $suites " 'BEGIN { RS = ""; ORS = "\n\n" }
      { ok = 1
        for (i = 1; i <= NF; i++) if ($i == "Suites:")
          for (j = i + 1; j <= NF && $j !~ /:$/; j++) if (index(keep, " " $j " ") == 0) ok = 0
        if (ok) print }' "$sources" >"$sources.kept"
    mv "$sources.kept" "$sources"
  fi
  grep -q '^Suites:' "$sources" ||
    fail "this machine's apt sources have no Debian entry to make a $release root from"
  # The archive this machine reaches may serve Release files past their
  # Valid-Until; apt on this machine takes them, and so must the root's.
  mmdebstrap --quiet --variant="$variant" \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --include="$include" "$release" "$folder" "$sources"
  rm -f "$sources"
  cp /etc/resolv.conf "$folder/etc/resolv.conf"
}

# Removes a root of debian_root's, only once nothing is mounted below it.
remove_root() {
  if findmnt -rn -o TARGET | grep -qF "$1"; then
    fail "still mounted below $1"
  fi
  rm -rf "$1"
}

# Lists the tests that ctest's output in log says it skipped, each with
# the reason it gave, from the tests' own output in detail (log itself
# where ctest ran verbosely), so that CI shows every skip and why.
skipped() {
  local log=$1 detail=${2:-$1} name
  for name in $(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*Skipped.*/\1/p' "$log"); do
    echo "ci: skipped $name: $(awk -v run="[ RUN      ] $name" '
      index($0, run) { inside = 1; next }
      inside && /: Skipped$/ { getline; sub(/^[0-9]+: /, ""); print; exit }' "$detail")"
  done
}

# Fails unless every line of each file given ends in CR LF.
expect_crlf() {
  local file
  for file; do
    [ -s "$file" ] && ! grep -q $'[^\r]$\|^$' "$file" ||
      fail "$(basename "$file") has a line that does not end in CR LF"
  done
}

# Builds the package of this commit in a fresh clone below folder, with
# the dpkg-buildpackage arguments given; prints nothing unless it fails.
build_package() {
  local folder=$1
  shift
  git clone --quiet "$PWD" "$folder/hotelbill"
  (cd "$folder/hotelbill" && dpkg-buildpackage -us -uc "$@") >"$folder/build.log" 2>&1 ||
    { tail -n 60 "$folder/build.log" >&2; fail "the package did not build"; }
}

# Fails unless the package file deb depends on the C library alone.
check_needs_libc_alone() {
  local deb=$1 depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "ci: $(basename "$deb") depends on: $depends"
  if echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ :(].*//' | grep -qvx 'libc6'; then
    fail "$(basename "$deb") needs more than the C library"
  fi
}

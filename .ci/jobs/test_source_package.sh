# shellcheck shell=bash
# A stage of .ci/run, as a job of its own; its helpers are in .ci/lib.sh.

# The source package alone, from a fresh clone, as it would be uploaded:
# native, with no build tree in it, and lintian-clean down to pedantic.
test_source_package() {
  stage "the source package, from a fresh clone"
  local folder
  folder=$(mktemp -d)
  build_package "$folder" -S
  local name=hotelbill_$packaged_version
  lint "$folder/${name}_source.changes"
  if tar tf "$folder/$name.tar.xz" | grep -E '^hotelbill/(build|obj-[^/]*)/'; then
    fail "the source holds a build tree"
  fi
  echo "ci: $name.dsc and $name.tar.xz ($(tar tf "$folder/$name.tar.xz" | grep -vc '/$') files)"
  rm -rf "$folder"
}

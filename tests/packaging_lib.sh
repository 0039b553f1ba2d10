# Shared by the package tests. Sourced, not run.

failures=0
fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}
note() { printf '%s\n' "$*"; }
finish() {
  if [ "$failures" -gt 0 ]; then
    printf '%d check(s) failed\n' "$failures"
    exit 1
  fi
  note "$1"
}

# A copy of the checkout at SOURCE in DEST, as a clean clone has it: no build folders,
# no version-control data.
copy_source() {
  local source=$1 dest=$2
  mkdir -p "$dest"
  tar -C "$source" --exclude=./.git --exclude='./build' --exclude='./build-*' \
    --exclude=./demo.png -cf - . | tar -C "$dest" -xf -
}

# "MODE PATH" for every file and link below ROOT/PREFIX, PATH relative to the prefix,
# sorted.
tree_listing() {
  local root=$1 prefix=$2
  (cd "$root$prefix" && find . ! -type d -printf '%m %P\n' | LC_ALL=C sort)
}

# The version the project's CMakeLists.txt states.
project_version() {
  sed -nE 's/^project\(teskpick VERSION ([0-9.]+).*/\1/p' "$1/CMakeLists.txt"
}

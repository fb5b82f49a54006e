# Sourced by scripts/run and scripts/check-tours. build_release_tree TREE WHO configures (once) and builds
# the release tree TREE, one caller at a time: runs started together share the tree, and two CMake runs
# at once in one tree break its build files. A caller that finds another building there says that it
# waits (WHO names it on stderr), so a long wait is never a silent one. Configured once: ninja itself
# configures again when a CMake file changed. Quiet when there is nothing to build: ninja's check of the
# source folders and its "no work to do" are no news (its dry run is no guide, as it always expects to
# configure again after that check).
build_release_tree() {
  local tree=$1 who=$2 lock
  mkdir -p "$tree"
  exec {lock}>"$tree/.scripts-run.lock"
  if ! flock -n "$lock"; then
    echo "$who: waiting for another build of $tree to end (it holds $tree/.scripts-run.lock)" >&2
    flock "$lock"
  fi
  if [ ! -f "$tree/build.ninja" ]; then
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLUMET_TESTS=OFF
  fi
  ninja -C "$tree" -j "$(nproc)" | { grep -v -e '^ninja: Entering directory' -e '^ninja: no work to do\.$' \
    -e '^\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.$' || true; }
  flock -u "$lock"
  exec {lock}>&-
}

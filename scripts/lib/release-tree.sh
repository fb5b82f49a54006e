# Sourced by scripts/run and scripts/check-tours. build_release_tree TREE WHO configures (once) and builds
# the release tree TREE, one caller at a time: runs started together share the tree, and two CMake runs
# at once in one tree break its build files. A caller that finds another building there says that it
# waits (WHO names it on stderr), so a long wait is never a silent one. Configured once: ninja itself
# configures again when a CMake file changed. Quiet when there is nothing to build: ninja's check of the
# source folders and its "no work to do" are no news (its dry run is no guide, as it always expects to
# configure again after that check).
# The build (its wait for the tree's lock, ninja and its compilers) runs in a process group of its own,
# and SIGINT, SIGTERM or SIGHUP to the caller stops all of it and then the caller: left running after
# the caller, it would hold the tree's lock, and the caller's own, for as long as it went on.
source "${BASH_SOURCE[0]%/*}/end-group.sh"
source "${BASH_SOURCE[0]%/*}/tree-lock.sh"
build_release_tree() {
  local tree=$1 who=$2 status=0 saved
  mkdir -p "$tree"
  saved=$(trap -p INT TERM HUP)
  _release_build="" _release_build_tree=$tree _release_build_who=$who _release_build_stopped=""
  trap '_on_release_build_signal INT' INT
  trap '_on_release_build_signal TERM' TERM
  trap '_on_release_build_signal HUP' HUP
  # A session of its own makes the group's id the pid of its first process.
  setsid bash -c 'source scripts/lib/release-tree.sh; release_tree_build "$@"' build "$tree" "$who" "$$" &
  _release_build=$!
  # A signal that came before the group's pid was known.
  [ -z "$_release_build_stopped" ] || _stop_release_build
  wait "$_release_build" || status=$?
  # The caller's traps back in one step each (its callers set all three or none): a signal between a
  # reset and the caller's trap would end the caller without a word.
  if [ -n "$saved" ]; then eval "$saved"; else trap - INT TERM HUP; fi
  return "$status"
}

# Run inside the build's group; the lock goes with the group, however it ends. Its note names the
# group and the caller it builds for (scripts/lib/tree-lock.sh): a build goes on after a caller killed
# outright (SIGKILL), and the next caller waits for it knowing whose it is.
release_tree_build() {
  local tree=$1 who=$2 caller=$3 lock
  set -euo pipefail
  exec {lock}<>"$tree/.scripts-run.lock"
  if ! flock -n "$lock"; then
    echo "$who: waiting for another build of $tree to end ($(tree_holder "$tree"))" >&2
    flock "$lock"
  fi
  echo "$$ $who $caller" >"$tree/.scripts-run.lock"
  if [ ! -f "$tree/build.ninja" ]; then
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLUMET_TESTS=OFF
  fi
  # Line by line: into a pipe or a file grep would keep the build's lines in blocks, and a log would
  # stop mid-line for minutes.
  ninja -C "$tree" -j "$(nproc)" | { grep --line-buffered -v -e '^ninja: Entering directory' -e '^ninja: no work to do\.$' \
    -e '^\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.$' || true; }
}

# The first signal is the one named, and sets the exit; a second while the build ends only sends it
# on. Before the group's pid is known the signal is noted, and acted on as soon as it is.
_on_release_build_signal() {
  if [ -n "$_release_build_stopped" ]; then
    [ -z "$_release_build" ] || kill -TERM -- "-$_release_build" 2>/dev/null || true
    return
  fi
  _release_build_stopped=$1
  [ -z "$_release_build" ] || _stop_release_build
}
_stop_release_build() {
  local group=$_release_build signal=$_release_build_stopped
  end_group "$group"
  # The lock file names the group once it holds the tree. A group that did not, while another holds it,
  # waited for that build, another caller's, which goes on. Stopped early, the file may not be there yet.
  local lock=$_release_build_tree/.scripts-run.lock holder=""
  { read -r holder _ <"$lock"; } 2>/dev/null || true
  if [ "$holder" != "$group" ] && ! flock -n "$lock" true 2>/dev/null; then
    echo "$_release_build_who: stopped by SIG$signal while it waited for another build of $_release_build_tree, which goes on" >&2
  else
    echo "$_release_build_who: stopped by SIG$signal during the build of $_release_build_tree, and the build with it" >&2
  fi
  exit $((128 + $(kill -l "$signal")))
}

# Sourced by scripts/lib/release-tree.sh and scripts/test. One build at a time in a tree: whoever builds
# there holds the lock of TREE/.scripts-run.lock (flock), the scripts and a build by hand alike
# (`flock build/test/.scripts-run.lock cmake --build build/test`). A script that holds it notes in the
# file "BUILD-PID WHO CALLER-PID": the process that holds it, the script it builds for and that
# script's pid; a build by hand notes nothing, and the file then names an earlier holder.

# tree_holder TREE: what holds the tree's lock, as its note tells it, for a line that says a run waits.
tree_holder() {
  local file=$1/.scripts-run.lock build="" by="" caller=""
  { read -r build by caller <"$file"; } 2>/dev/null || true
  if [ -z "$caller" ]; then
    echo "it holds $file"
  elif ! kill -0 "$build" 2>/dev/null; then
    # The noted holder has ended: what holds the lock now left no note.
    echo "$file is held, and its note names $by (pid $build), which has ended: the holder is a build" \
      "that one left, or a build by hand"
  elif [ "$build" = "$caller" ]; then
    echo "$by, pid $build; it holds $file"
  elif kill -0 "$caller" 2>/dev/null; then
    echo "pid $build, for $by (pid $caller); it holds $file"
  else
    echo "pid $build, left by $by (pid $caller), which has ended; it holds $file"
  fi
}

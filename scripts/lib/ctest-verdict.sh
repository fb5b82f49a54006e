# Sourced by scripts/test, which runs the tests in a process group of its own (ctest_run) and judges
# them in its own shell (ctest_judge sets `summary` to the verdict, "tests: ...").

# ctest_run TREE LOG [CTEST ARGUMENTS...] runs the tree's tests with the arguments, their output shown
# and kept in LOG; ctest's own status, whether or not the caller runs with pipefail.
ctest_run() {
  local tree=$1 log=$2 status
  shift 2
  { ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" "$@" 2>&1; echo "$?" >"$log.status"; } | tee "$log"
  status=$(cat "$log.status")
  rm -f "$log.status"
  return "$status"
}

# ctest_judge STATUS LOG [CTEST ARGUMENTS...]: the verdict of a run whose status and log these are;
# non-zero when a test failed or none ran: ctest itself succeeds when a pattern matches nothing.
ctest_judge() {
  local status=$1 log=$2 counted failed_names
  shift 2
  if [ "$status" -eq 0 ]; then
    # CTest's own count ("100% tests passed, 0 tests failed out of 1234"); none when no test ran.
    counted=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)
    if [ -z "$counted" ] || [[ $counted == *"out of 0" ]]; then
      summary="tests: FAILED, no test ran (ctest's arguments: ${*:-none})"
      return 1
    fi
    summary="tests: $counted"
    return 0
  fi
  summary="tests: FAILED, $(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)"
  # The names, so that a failure far up a long log is not lost when only the end of it is kept: ctest's
  # own list is the last one in the log (a test's output may hold lists of its own).
  failed_names=$(awk '/^The following tests FAILED:/ { names = ""; inList = 1; next }
    inList && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); names = names (names == "" ? "" : ", ") $0; next }
    { inList = 0 } END { print names }' "$log")
  [ -z "$failed_names" ] || summary="$summary ($failed_names)"
  return 1
}

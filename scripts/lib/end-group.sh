# Sourced by scripts/lib/stop-on-signal.sh and scripts/lib/release-tree.sh. end_group PID ends the process
# group of a background command started in a session of its own (PID its first process, and the group's
# id): SIGTERM whatever the signal that stops the caller, as a background command ignores SIGINT and so
# do its children. The first process ends what it started that should end gracefully (scripts/run its
# app, then its service) and is waited for; what is left after it (a test or compiler deaf to SIGTERM)
# has 10 s, then is killed.
end_group() {
  kill -TERM -- "-$1" 2>/dev/null || true
  while kill -0 "$1" 2>/dev/null; do wait "$1" 2>/dev/null || true; done
  for _ in $(seq 1 100); do
    group_runs "$1" || return 0
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null || true
}
# Whether a process of the group runs. kill -0 would count those that have ended and wait, as zombies,
# for init to collect them (a child whose parent died first), which may take seconds.
group_runs() {
  local stat fields
  for stat in /proc/[0-9]*/stat; do
    { read -r stat <"$stat"; } 2>/dev/null || continue
    # After the name, which may hold spaces: the state, the parent, the group.
    fields=(${stat##*) })
    [ "${fields[2]:-}" != "$1" ] || [ "${fields[0]}" = Z ] || return 0
  done
  return 1
}

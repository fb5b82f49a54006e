# Sourced first by scripts/check-tours, scripts/test and .ci/run, STOP_WHO naming the script: from
# then on SIGINT, SIGTERM or SIGHUP ends it at any moment. The command under way, run by `waited`,
# is ended with all it started and waited for; the last line names the signal and STAGE (what the
# script was doing), and the script exits 128 + N, never with a verdict. bash runs a trap only
# once the command it waits for in the foreground has ended, hence `waited`: in the background,
# in a session of its own (its group's id is its pid), which is sent SIGTERM whatever the signal,
# as a background command ignores SIGINT and so do its children. The package check stays in the
# foreground: short when nothing is missing, and an install it has begun is best not cut.
source "${BASH_SOURCE[0]%/*}/end-group.sh"
STOPPED_BY="" CHILD="" STARTING=0
stop() {
  [ -z "$CHILD" ] || end_group "$CHILD"
  echo "$STOP_WHO: stopped by SIG$STOPPED_BY $STAGE" >&2
  exit $((128 + $(kill -l "$STOPPED_BY")))
}
on_signal() {
  # A second signal while the first ends the command only sends it on.
  if [ -n "$STOPPED_BY" ]; then
    [ -z "$CHILD" ] || kill -TERM -- "-$CHILD" 2>/dev/null || true
    return
  fi
  STOPPED_BY=$1
  # Between a command's start and its pid being known, it is stopped as soon as that is.
  [ "$STARTING" = 1 ] || stop
}
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
trap 'on_signal HUP' HUP
# Started as another script's background command, bash begins with SIGINT ignored and can set no trap
# for it: started again with SIGINT at its default, before anything else.
if (( 0x$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status) & 2 )); then
  exec env --default-signal=INT "$BASH" "$0" "$@"
fi
# waited LOG COMMAND... runs the command as above, its output added to LOG ("" leaves it here), and
# waits for it. The log is the command's alone: a trap runs with the redirections of the function it
# interrupts, and the script's last line would go there.
waited() {
  local log=$1 status=0
  shift
  STARTING=1
  if [ -n "$log" ]; then setsid "$@" >>"$log" 2>&1 & else setsid "$@" & fi
  CHILD=$! STARTING=0
  [ -z "$STOPPED_BY" ] || stop
  wait "$CHILD" || status=$?
  CHILD=""
  return "$status"
}

#!/bin/sh
# Run by ctest once the tests are done: each skipped test with the reason it
# gave, which ctest's own summary leaves out. $1 is the build's Testing/Temporary.
# This run's log, named so until ctest ends; without it, nothing to say (no
# older log, whose reasons may be stale).
log="$1/LastTest.log.tmp"
[ -f "$log" ] || exit 0
awk '
  { sub(/\r$/, "") }
  /^[0-9]+\/[0-9]+ Testing: / { test = $3 }
  # A test that is no Google Test says why in a line of its own.
  /^skipped: / {
    if (!shown++) print "\nSkipped, and why:"
    print "\t" test ": " substr($0, 10)
    next
  }
  /: Skipped$/ { reason = ""; collecting = 1; in_trace = 0; next }
  collecting && /^\[  SKIPPED \] / {
    if (!shown++) print "\nSkipped, and why:"
    print "\t" $4 ": " (reason == "" ? "(no reason given)" : reason)
    collecting = 0
    next
  }
  # What SCOPED_TRACE adds after the reason: where, not why.
  collecting && /^Google Test trace:$/ { in_trace = 1; next }
  collecting && !in_trace { reason = reason (reason == "" ? "" : " ") $0 }
' "$log"
exit 0

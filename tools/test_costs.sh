#!/usr/bin/env bash
# Rewrites tests/test_costs.txt from the last ctest run of a build (default build/sanitize): the
# milliseconds each suite of a program that runs as several ctest entries took, as GoogleTest
# printed them, added over the entries; a suite that costs more than a third of an entry's share
# is written test by test; programs the run left out (ctest -R) keep their lines. The build deals
# them into entries of about equal cost (tests/test_entries.cmake); run this after tests were
# added or moved and commit the file.
#   tools/test_costs.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
LOG=${1:-build/sanitize}/Testing/Temporary/LastTest.log
[ -e "$LOG" ] || { echo "test_costs: no $LOG: run the tests first (tools/test.sh)" >&2; exit 1; }
{
  echo "# <program> <suite or Suite.Test> <milliseconds>: what each suite of a program run as several"
  echo "# ctest entries took in one run of the tests (a long suite test by test), written by"
  echo "# tools/test_costs.sh. The build deals them into entries of about equal cost; a suite or test"
  echo "# missing here runs in the entry dealt the least."
  # An entry's output follows its "N/M Test: <program>_<i>of<n>" line; programs run as one entry
  # are left out.
  awk -v old=tests/test_costs.txt '
    BEGIN { while ((getline line < old) > 0) if (line !~ /^#/) { split(line, f, " "); kept[f[1]] = kept[f[1]] line "\n" } }
    /^[0-9]+\/[0-9]+ Test: / {
      program = ""
      if (match($3, /_[0-9]+of[0-9]+$/)) {
        program = substr($3, 1, RSTART - 1)
        count = substr($3, RSTART + 1); sub(/^[0-9]+of/, "", count)
        entries[program] = count + 0
      }
    }
    program != "" && /^\[ +(OK|FAILED|SKIPPED) +\] [^ ]+ \([0-9]+ ms\)$/ {
      name = $(NF - 2); ms = $(NF - 1); sub(/^\(/, "", ms)
      suite = name; sub(/\.[^.]*$/, "", suite)
      test_cost[program " " name] += ms
      suite_of[program " " name] = program " " suite
      suite_cost[program " " suite] += ms
      program_cost[program] += ms
    }
    function split_up(key, program) {
      program = key; sub(/ .*/, "", program)
      return suite_cost[key] * 3 * entries[program] > program_cost[program]
    }
    END {
      for (key in suite_cost) if (!split_up(key)) print key, suite_cost[key]
      for (key in test_cost) if (split_up(suite_of[key])) print key, test_cost[key]
      for (program in kept) if (!(program in entries)) printf "%s", kept[program]
    }
  ' "$LOG" | LC_ALL=C sort -k1,1 -k2,2
} >tests/test_costs.txt.new
mv tests/test_costs.txt.new tests/test_costs.txt
echo "test_costs: $(grep -vc '^#' tests/test_costs.txt) suites and tests written to tests/test_costs.txt"

#!/bin/sh
# A QuillTag hook: appends one line for each new wall line to a plain text file:
#   2026-12-13T14:06:23Z  wall 0  local  Rita: Hello all
#   QTHOOK.CFG:  COMMAND /usr/share/quilltag/examples/hooks/log-line.sh /var/log/quilltag-lines.log
# Reads the line's JSON on standard input (needs jq). One short append a line, so lines of two
# nodes never mix.
set -eu
file=${1:?usage: log-line.sh FILE}
line=$(jq -r '[.posted, "wall \(.wall)", (if .board then .board.name + ", " + .board.address
               else "local" end), ((if .signatureShown == "" then "Anonymous"
               else .signatureShown end) + ": " + .textShown)] | join("  ")')
printf '%s\n' "$line" >> "$file"

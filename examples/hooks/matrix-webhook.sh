#!/bin/sh
# A QuillTag hook: posts each new wall line to a Matrix room through a generic webhook (a bridge
# such as a hookshot-style webhook that takes {"text": ..., "username": ...}; Slack-style incoming
# webhooks take the same "text").
#   QTHOOK.CFG:  COMMAND /usr/share/quilltag/examples/hooks/matrix-webhook.sh https://hooks.example.org/webhook/ID
# Reads the line's JSON on standard input (needs jq and curl).
set -eu
url=${1:?usage: matrix-webhook.sh WEBHOOK-URL}
jq -c '{
  text: ((if .signatureShown == "" then "Anonymous" else .signatureShown end)
         + (if .board then " (" + .board.name + ")" else "" end)
         + ": " + .textShown),
  username: "QuillTag wall \(.wall)"
}' | curl --silent --show-error --fail --max-time 8 \
  --header 'Content-Type: application/json' --data-binary @- "$url" >/dev/null

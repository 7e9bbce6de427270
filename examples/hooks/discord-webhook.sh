#!/bin/sh
# A QuillTag hook: posts each new wall line to a Discord channel through its webhook.
#   QTHOOK.CFG:  COMMAND /usr/share/quilltag/examples/hooks/discord-webhook.sh https://discord.com/api/webhooks/ID/TOKEN
# Reads the line's JSON on standard input (needs jq and curl). Callers' words never become
# mentions: a line saying @everyone pings no one.
set -eu
url=${1:?usage: discord-webhook.sh WEBHOOK-URL}
jq -c '{
  content: ("**" + (if .signatureShown == "" then "Anonymous" else .signatureShown end) + "**"
            + (if .board then " (" + .board.name + ")" else "" end)
            + ": " + .textShown),
  allowed_mentions: {parse: []}
}' | curl --silent --show-error --fail --max-time 8 \
  --header 'Content-Type: application/json' --data-binary @- "$url" >/dev/null

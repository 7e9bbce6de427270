#!/bin/sh
# A QuillTag hook: posts each new wall line to a Discord channel through its webhook.
#   QTHOOK.CFG:  COMMAND /usr/share/quilltag/examples/hooks/discord-webhook.sh https://discord.com/api/webhooks/ID/TOKEN
# Reads the line's JSON on standard input (needs jq and curl). What callers and other boards
# wrote is shown as they typed it, never as Discord's markup: every ASCII punctuation mark gets a
# backslash, so that no **bold**, [masked](link), # heading, `code`, <@mention> or :emoji: is
# made of it, and allowed_mentions is empty, so that a line saying @everyone pings no one.
set -eu
url=${1:?usage: discord-webhook.sh WEBHOOK-URL}
jq -c 'def plain: gsub("(?<c>[!-/:-@\\[-`{-~])"; "\\\(.c)");
{
  content: ("**" + (if .signatureShown == "" then "Anonymous" else .signatureShown | plain end)
            + "**" + (if .board then " \\(" + (.board.name | plain) + "\\)" else "" end)
            + ": " + (.textShown | plain)),
  allowed_mentions: {parse: []}
}' | curl --silent --show-error --fail --max-time 8 \
  --header 'Content-Type: application/json' --data-binary @- "$url" >/dev/null

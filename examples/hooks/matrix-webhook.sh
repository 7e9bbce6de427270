#!/bin/sh
# A QuillTag hook: posts each new wall line to a Matrix room through a generic webhook bridge
# that takes {"text": ..., "html": ..., "username": ...} (a hookshot-style generic webhook).
#   QTHOOK.CFG:  COMMAND /usr/share/quilltag/examples/hooks/matrix-webhook.sh https://hooks.example.org/webhook/ID
# Reads the line's JSON on standard input (needs jq and curl). The line goes as plain text (the
# message's body) with the same text HTML-escaped as its formatted body, so that the bridge reads
# no Markdown in it and nothing a caller typed becomes a link, a tag or a mention.
set -eu
url=${1:?usage: matrix-webhook.sh WEBHOOK-URL}
jq -c '.wall as $wall
  | (if .signatureShown == "" then "Anonymous" else .signatureShown end)
       + (if .board then " (" + .board.name + ")" else "" end)
       + ": " + .textShown
  | {
      text: .,
      html: gsub("&"; "&amp;") | gsub("<"; "&lt;") | gsub(">"; "&gt;") | gsub("\""; "&quot;")
            | gsub("'"'"'"; "&#39;"),
      username: "QuillTag wall \($wall)"
    }' | curl --silent --show-error --fail --max-time 8 \
  --header 'Content-Type: application/json' --data-binary @- "$url" >/dev/null

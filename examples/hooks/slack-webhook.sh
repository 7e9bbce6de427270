#!/bin/sh
# A QuillTag hook: posts each new wall line to a Slack channel through an incoming webhook (or to
# anything that takes Slack's {"text": ...}: Mattermost, Rocket.Chat, Discord's /slack endpoint).
#   QTHOOK.CFG:  COMMAND /usr/share/quilltag/examples/hooks/slack-webhook.sh https://hooks.slack.com/services/ID
# Reads the line's JSON on standard input (needs jq and curl). The text goes without Slack's
# formatting (mrkdwn false) and with &, < and > escaped as Slack asks, so that no <!channel>,
# <@user> or <https://link|masked link> a caller typed is read as one.
set -eu
url=${1:?usage: slack-webhook.sh WEBHOOK-URL}
jq -c '{
  text: ((if .signatureShown == "" then "Anonymous" else .signatureShown end)
         + (if .board then " (" + .board.name + ")" else "" end)
         + ": " + .textShown
         | gsub("&"; "&amp;") | gsub("<"; "&lt;") | gsub(">"; "&gt;")),
  mrkdwn: false,
  unfurl_links: false,
  unfurl_media: false
}' | curl --silent --show-error --fail --max-time 8 \
  --header 'Content-Type: application/json' --data-binary @- "$url" >/dev/null

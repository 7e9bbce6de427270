#!/usr/bin/env bash
# Sets up, builds and starts a local session in this terminal, from a scratch folder (demo/)
# prepared with the themes, a local door-file description, a drop file and a sample wall.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build

demo=demo
rm -rf "$demo"
mkdir -p "$demo"
cp themes/*.ANS themes/*.POS "$demo/"
cp examples/door32-local/LINKTO.BBS "$demo/LINKTO.BBS"
# A sysop logged on at the console, with 60 minutes and ANSI.
printf '0\r\n0\r\n0\r\nQuillTag Demo BBS\r\n1\r\nSysop\r\nSysop\r\n255\r\n60\r\n1\r\n1\r\n' \
  >"$demo/DOOR32.SYS"
python3 - "$demo/Wall.0" <<'PY'
import sys
lines = [
    ("Sysop", "`%Welcome to the wall! `7Press `$A `7to add a line."),
    ("Marigold", "Colour codes work: `@red `0green `9blue `7and more."),
    ("NightOwl", "Anyone up for a game of chess on the message base?"),
    ("ZeroCool", "Greetings from the night shift."),
    ("Lurker", "Just looking around. Nice wall you have here."),
    ("Pixel Pusher", "Who drew this backdrop? Looks great in colour."),
    ("Captain Q", "Ahoy from the west coast, 2400 baud and proud of it."),
    ("Anonymous", "First! ...or maybe not."),
    ("Sysop", "Press C at the prompt to see the colour codes."),
    ("Sysop", "Any key other than A, C or G leaves the door."),
]
with open(sys.argv[1], "wb") as f:
    for sig, text in lines:
        f.write(sig.encode("cp437").ljust(13)[:13] + text.encode("cp437").ljust(55)[:55] + bytes(12))
PY
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "The demo needs a terminal; run it in one (80 x 25 or larger)." >&2
  exit 1
fi
cd "$demo"
exec ../build/quilltag "$@"

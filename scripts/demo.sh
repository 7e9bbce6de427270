#!/usr/bin/env bash
# Sets up, builds and starts a local session in this terminal, from a scratch folder (demo/)
# prepared with the themes, a local door-file description, a drop file and a sample wall.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the door itself is built: no tests, no sysop's tool.
bash scripts/setup.sh --demo
cmake -S . -B build-demo -G Ninja -DQUILLTAG_TESTS=OFF -DQUILLTAG_ADMIN=OFF >/dev/null
cmake --build build-demo --target quilltag -- -j"$(nproc)"

demo=demo
rm -rf "$demo"
mkdir -p "$demo"
cp themes/*.ANS themes/*.POS "$demo/"
cp examples/door32-local/LINKTO.BBS "$demo/LINKTO.BBS"
# A sysop logged on at the console, with 60 minutes and ANSI.
printf '0\r\n0\r\n0\r\nQuillTag Demo BBS\r\n1\r\nSysop\r\nSysop\r\n255\r\n60\r\n1\r\n1\r\n' \
  >"$demo/DOOR32.SYS"
# Ten 80-byte records: a 13-byte signature, a 55-byte text and 12 zero bytes.
record() {
  printf '%-13.13s%-55.55s' "$1" "$2"
  head -c 12 /dev/zero
}
{
  record "Sysop" "\`%Welcome to the wall! \`7Press \`\$A \`7to add a line."
  record "Marigold" "Colour codes work: \`@red \`0green \`9blue \`7and more."
  record "NightOwl" "Anyone up for a game of chess on the message base?"
  record "ZeroCool" "Greetings from the night shift."
  record "Lurker" "Just looking around. Nice wall you have here."
  record "Pixel Pusher" "Who drew this backdrop? Looks great in colour."
  record "Captain Q" "Ahoy from the west coast, 2400 baud and proud of it."
  record "Anonymous" "First! ...or maybe not."
  record "Sysop" "Press C at the prompt to see the colour codes."
  record "Sysop" "Any key other than A, C or G leaves the door."
} >"$demo/Wall.0"
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "The demo needs a terminal; run it in one (80 columns or wider)." >&2
  exit 1
fi
cd "$demo"
exec ../build-demo/quilltag "$@"

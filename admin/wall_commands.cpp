#include "admin/wall_commands.h"

#include "platform/cp437.h"
#include "platform/failure.h"
#include "session/numeric.h"
#include "term/output.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/echo_record.h"
#include "wall/echo/moderation_file.h"
#include "wall/wall_file.h"

namespace quilltag::admin {
namespace {

std::string WithoutEndBlanks(std::string_view field) {
  size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// A field in colour as the door draws it: starting colour, then each colour code applied.
std::string ColoredField(Session& s, std::string_view field, int startColor) {
  std::string out = ColorSequence(startColor, 0);
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '`') {
      // A backquote ending a text of more than one character is dropped, as the door does.
      if (i + 1 < field.size()) {
        out += ConvertColorCodes(s.output, field.substr(i, 2));
        ++i;
        continue;
      }
      if (field.size() != 1) continue;
    }
    out += Cp437ToUtf8(field.substr(i, 1));
  }
  return out;
}

// The MSGID of the network line the record times the entry by (the newest match, as the wall's
// order matches them); empty for this board's own posting or an entry the record does not know.
std::string NetworkMsgid(const EchoRecord& record, const FtnAddress& own, std::string_view sig,
                         std::string_view text) {
  for (size_t t = record.timed.size(); t-- > 0;) {
    const TimedEntry& entry = record.timed[t];
    if (entry.sig != sig || entry.text != text) continue;
    // A message wrapped over several entries keys them "<MSGID>#1", "#2"...: the message is the
    // MSGID before the part's number (a serial holds no '#').
    std::string_view msgid = entry.msgid;
    size_t part = msgid.rfind('#');
    if (part != std::string_view::npos && part > msgid.rfind(' ')) msgid = msgid.substr(0, part);
    std::optional<FtnAddress> board = MsgidBoard(msgid);
    return board && *board == own ? "" : std::string(msgid);
  }
  return "";
}

}  // namespace

bool IsBlankEntry(std::string_view sig, std::string_view text) {
  return WithoutEndBlanks(sig).empty() && WithoutEndBlanks(text).empty();
}

std::string ListEntries(Session& s, const WallEntries& entries, bool ansi,
                        const std::array<std::string, kWallEntries>& sources) {
  const ThemeLayout colors;
  std::string out;
  for (size_t k = 0; k < kWallEntries; ++k) {
    std::string number = std::to_string(k + 1);
    std::string line = std::string(2 - std::min<size_t>(2, number.size()), ' ') + number + "  ";
    std::string sig = WithoutEndBlanks(entries.sig[k]);
    std::string text = WithoutEndBlanks(entries.text[k]);
    if (ansi) {
      line += ColoredField(s, sig, colors.SigColor);
      line += "\x1b[0m" + std::string(kSignatureBytes - std::min(sig.size(), kSignatureBytes), ' ');
      line += "  " + ColoredField(s, text, colors.TextColor) + "\x1b[0m";
    } else {
      line += Cp437ToUtf8(PadRight(sig, static_cast<int>(kSignatureBytes))) + "  ";
      line += Cp437ToUtf8(text);
      line = TrimTrailingBlanks(line);
    }
    if (!sources[k].empty()) line += "  [" + Cp437ToUtf8(sources[k]) + "]";
    out += line + "\n";
  }
  return out;
}

Entry RemoveEntry(Session& s, int k) {
  Entry removed;
  size_t index = static_cast<size_t>(k - 1);
  // A broken echomail set-up does not keep the sysop from tidying the wall.
  std::optional<EchoConfig> shared;
  try {
    shared = SharedWallConfig(s);
  } catch (const DoorFailure&) {
  }
  ChangeWall(
      s,
      [&](WallEntries& entries) {
        removed = {entries.sig[index], entries.text[index], ""};
        if (shared) {
          try {
            std::string problem;  // a damaged record knows no MSGID
            removed.msgid =
                NetworkMsgid(ReadEchoRecord(problem), shared->address, removed.sig, removed.text);
          } catch (const DoorFailure&) {
          }
        }
        for (size_t j = index; j > 0; --j) {
          entries.sig[j] = std::move(entries.sig[j - 1]);
          entries.text[j] = std::move(entries.text[j - 1]);
        }
        entries.sig[0].clear();
        entries.text[0].clear();
      },
      [&] {
        if (removed.msgid.empty()) return;
        ChangeModeration(s, [&](Moderation& moderation) { moderation.AddRemoved(removed.msgid); });
      });
  return removed;
}

int ClearEntries(Session& s) {
  int cleared = 0;
  ChangeWall(s, [&](WallEntries& entries) {
    for (size_t k = 0; k < kWallEntries; ++k) {
      if (!IsBlankEntry(entries.sig[k], entries.text[k])) ++cleared;
      entries.sig[k].clear();
      entries.text[k].clear();
    }
  });
  return cleared;
}

std::string QuotedEntry(std::string_view sig, std::string_view text) {
  return "\"" + Cp437ToUtf8(WithoutEndBlanks(sig)) + "\" \"" + Cp437ToUtf8(WithoutEndBlanks(text)) +
         "\"";
}

}  // namespace quilltag::admin

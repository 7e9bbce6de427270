#include "term/key_input.h"

#include "session/exit.h"
#include "platform/numeric.h"
#include "session/timer.h"
#include "term/idle_wait.h"
#include "term/output.h"

namespace quilltag {
namespace {

constexpr char kChatKey = 20;  // Ctrl-T on the sysop's keyboard
constexpr char kTab = 9;
constexpr int kSysopChatColor = 12;
constexpr int kCallerChatColor = 10;
constexpr int kWordWrapColumn = 60;
constexpr int kHardWrapColumn = 78;

void AnnounceChat(Session& s) {
  PrintColor(s, s.CrLf + s.CrLf + "`%     Captain Bolts `$has broken in to `%chat `$with you!" +
                    s.CrLf + s.CrLf);
}

// Shows a key of the chat: printable keys with the block after them, erase keys as an erase,
// then a new line where the key or the wrap columns call for one.
void EchoChatKey(Session& s, const std::string& key) {
  bool single = key.size() == 1;
  unsigned char code = single ? static_cast<unsigned char>(key[0]) : 0;
  bool erase = single && (code == kBackspace || code == kDelete);
  if (single && !erase && ((code >= 32 && code <= 126) || code == kTab)) {
    PrintColor(s, key);
    PrintColor(s, kBlockCursor);
  }
  if (erase) {
    PrintColor(s, std::string{' ', kBackspace, kBackspace, kCursorBlock, kBackspace});
  }
  int column = s.local.screen.Col();
  if ((column >= kWordWrapColumn && key == " ") || column >= kHardWrapColumn ||
      key == std::string(1, kCarriageReturn)) {
    PrintColor(s, " " + s.CrLf + kBlockCursor);
  }
}

}  // namespace

std::string GetKey(Session& s, const std::function<void()>& whileWaiting) {
  for (;;) {
    PollEvents(s);
    std::string key;
    KeyWaitEnd end = WaitForKeyOrCaller(s, IdleBound::kExclusive, PortlessCarrier::kEndsTheWait,
                                        key, s.ChatState != 2 ? whileWaiting : nullptr);
    if (key == std::string(1, kChatKey)) {
      if (s.ChatState == 2) {
        s.ChatState = 1;
        return "?";
      }
      s.ChatState = 2;
      AnnounceChat(s);
    }
    if (s.ChatState == 2 && end == KeyWaitEnd::kLocalKey) SetColor(s, kSysopChatColor, 0, 0);
    if (s.ChatState == 2 && end == KeyWaitEnd::kCallerByte) SetColor(s, kCallerChatColor, 0, 0);
    Checkpoint(s);
    // The caller's byte wins over a local key read in the same pass.
    if (s.link.SerialCharsWaiting() != 0)
      key = std::string(1, static_cast<char>(s.link.SerialReadChar()));
    PollEvents(s);
    if (s.ChatState != 2) {
      if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
          static_cast<unsigned char>(key[0]) <= 127) {
        PrintColor(s, key);
      }
      return key;
    }
    EchoChatKey(s, key);
  }
}

std::string AskYesNo(Session& s) {
  std::string answer;
  do {
    answer = UpperCase(GetKey(s));
  } while (answer != "Y" && answer != "N" && answer != std::string(1, kCarriageReturn));
  if (answer != "N") answer = "Y";
  PrintColor(s, s.CrLf);
  return answer;
}

void PressAnyKey(Session& s) {
  PrintColor(s,
             std::string(20, ' ') + "`%\xae`7\xae`8\xaePresS AnY KeY To ContinuE\xaf`7\xaf`%\xaf");
  GetKey(s);
  PrintColor(s, "`7" + std::string(31, kBackspace) + s.CrLf);
}

}  // namespace quilltag

#include "term/key_input.h"

#include "platform/numeric.h"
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

void AnnounceChat(CallerOutput& out) {
  const std::string& crlf = out.CrLf;
  PrintColor(out, crlf + crlf + "`%     Captain Bolts `$has broken in to `%chat `$with you!" +
                      crlf + crlf);
}

// Shows a key of the chat: printable keys with the block after them, erase keys as an erase,
// then a new line where the key or the wrap columns call for one.
void EchoChatKey(CallerOutput& out, const std::string& key) {
  bool single = key.size() == 1;
  unsigned char code = single ? static_cast<unsigned char>(key[0]) : 0;
  bool erase = single && (code == kBackspace || code == kDelete);
  if (single && !erase && ((code >= 32 && code <= 126) || code == kTab)) {
    PrintColor(out, key);
    PrintColor(out, kBlockCursor);
  }
  if (erase) {
    PrintColor(out, std::string{' ', kBackspace, kBackspace, kCursorBlock, kBackspace});
  }
  int column = out.local.screen.Col();
  if ((column >= kWordWrapColumn && key == " ") || column >= kHardWrapColumn ||
      key == std::string(1, kCarriageReturn)) {
    PrintColor(out, " " + out.CrLf + kBlockCursor);
  }
}

}  // namespace

std::string GetKey(KeyInput& in, const std::function<void()>& whileWaiting) {
  CallerOutput& out = in.output;
  for (;;) {
    out.poll.Poll();
    std::string key;
    KeyWaitEnd end = WaitForKeyOrCaller(in, IdleBound::kExclusive, PortlessCarrier::kEndsTheWait,
                                        key, in.ChatState != 2 ? whileWaiting : nullptr);
    if (key == std::string(1, kChatKey)) {
      if (in.ChatState == 2) {
        in.ChatState = 1;
        return "?";
      }
      in.ChatState = 2;
      AnnounceChat(out);
    }
    if (in.ChatState == 2 && end == KeyWaitEnd::kLocalKey) SetColor(out, kSysopChatColor, 0, 0);
    if (in.ChatState == 2 && end == KeyWaitEnd::kCallerByte) SetColor(out, kCallerChatColor, 0, 0);
    out.poll.Checkpoint();
    // The caller's byte wins over a local key read in the same pass.
    if (out.link.SerialCharsWaiting() != 0)
      key = std::string(1, static_cast<char>(out.link.SerialReadChar()));
    out.poll.Poll();
    if (in.ChatState != 2) {
      if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 &&
          static_cast<unsigned char>(key[0]) <= 127) {
        PrintColor(out, key);
      }
      return key;
    }
    EchoChatKey(out, key);
  }
}

std::string AskYesNo(KeyInput& in) {
  std::string answer;
  do {
    answer = UpperCase(GetKey(in));
  } while (answer != "Y" && answer != "N" && answer != std::string(1, kCarriageReturn));
  if (answer != "N") answer = "Y";
  PrintColor(in.output, in.output.CrLf);
  return answer;
}

void PressAnyKey(KeyInput& in) {
  PrintColor(in.output,
             std::string(20, ' ') + "`%\xae`7\xae`8\xaePresS AnY KeY To ContinuE\xaf`7\xaf`%\xaf");
  GetKey(in);
  PrintColor(in.output, "`7" + std::string(31, kBackspace) + in.output.CrLf);
}

}  // namespace quilltag

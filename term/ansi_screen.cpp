#include "term/ansi_screen.h"

#include "session/checkpoint.h"
#include "session/timer.h"

namespace quilltag {
namespace {

// Every rendered byte passes the checkpoint; a colour sequence leaves its colours in CurFore and
// CurBack, where the tick finds them to restore after it drew the status line.
class SessionHooks final : public AnsiInterpreter::Hooks {
 public:
  explicit SessionHooks(Session& s) : s_(s) {}
  void BeforeByte() override { Checkpoint(s_); }
  void ColorsSet(int fore, int back) override {
    s_.local.CurFore = static_cast<int16_t>(fore);
    s_.local.CurBack = static_cast<int16_t>(back);
  }

 private:
  Session& s_;
};

}  // namespace

void AnsiToScreen(Session& s, std::string_view text) {
  PollEvents(s);
  SessionHooks hooks(s);
  struct DropUnfinishedAtEnd {
    AnsiInterpreter& ansi;
    ~DropUnfinishedAtEnd() { ansi.DropUnfinished(); }
  } dropAtEnd{s.local.ansi};
  s.local.ansi.Feed(s.local.screen, text, hooks, s.local.StatusOn > 0);
}

}  // namespace quilltag

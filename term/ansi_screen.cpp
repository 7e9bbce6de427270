#include "term/ansi_screen.h"

#include "session/checkpoint.h"
#include "session/timer.h"

namespace quilltag {
namespace {

// Every run of rendered bytes passes the checkpoint (a run is at most a line's worth of bytes,
// text and sequences alike, so signals, ticks and a lost carrier are still seen at once); a colour
// sequence leaves its colours in CurFore and CurBack, where the tick finds them to restore after it
// drew the status line.
class SessionHooks final : public AnsiInterpreter::Hooks {
 public:
  explicit SessionHooks(Session& s) : s_(s) {}
  size_t BeforeRun(size_t count) override {
    Checkpoint(s_);
    return count;
  }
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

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

// The screen model's readers: the sysop's console; the live wall (/L), which keeps the screen the
// backdrop left, reads where each entry ended and sends the caller what an entry no longer covers;
// the chat's word wrap (a chat needs the console's keyboard); the sysop's tool's preview and the
// tests (no watcher). The status line, the error trap and the drop file's notices only write to it.
// A headless door without /L keeps nothing: nobody would ever see what interpreting its bytes
// costs.
bool ScreenModelRead(const Session& s) {
  return s.screenWatcher == nullptr || s.screenWatcher->MayShowScreen() || s.options.LiveWall != 0;
}

void PassCheckpoints(Session& s, size_t bytes) {
  PollEvents(s);
  for (size_t done = 0; done < bytes; done += AnsiInterpreter::kRunBytes) Checkpoint(s);
}

void AnsiToScreen(Session& s, std::string_view text) {
  PollEvents(s);
  if (!ScreenModelRead(s)) {
    // Nothing is rendered, but every run passes the checkpoint all the same.
    for (size_t done = 0; done < text.size(); done += AnsiInterpreter::kRunBytes) Checkpoint(s);
    return;
  }
  SessionHooks hooks(s);
  struct DropUnfinishedAtEnd {
    AnsiInterpreter& ansi;
    ~DropUnfinishedAtEnd() { ansi.DropUnfinished(); }
  } dropAtEnd{s.local.ansi};
  s.local.ansi.Feed(s.local.screen, text, hooks, s.local.StatusOn > 0);
}

}  // namespace quilltag

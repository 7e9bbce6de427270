#include "term/ansi_screen.h"

namespace quilltag {
namespace {

// Every run of rendered bytes passes the checkpoint (a run is at most a line's worth of bytes,
// text and sequences alike, so signals, ticks and a lost carrier are still seen at once); a colour
// sequence leaves its colours in CurFore and CurBack, where the tick finds them to restore after it
// drew the status line.
class OutputHooks final : public AnsiInterpreter::Hooks {
 public:
  explicit OutputHooks(CallerOutput& out) : out_(out) {}
  size_t BeforeRun(size_t count) override {
    out_.poll.Checkpoint();
    return count;
  }
  void ColorsSet(int fore, int back) override {
    out_.local.CurFore = static_cast<int16_t>(fore);
    out_.local.CurBack = static_cast<int16_t>(back);
  }

 private:
  CallerOutput& out_;
};

}  // namespace

// The screen model's readers: the sysop's console; the live wall (/L), which keeps the screen the
// backdrop left, reads where each entry ended and sends the caller what an entry no longer covers;
// the chat's word wrap (a chat needs the console's keyboard); the sysop's tool's preview and the
// tests (no watcher). The status line, the error trap and the drop file's notices only write to it.
// A headless door without /L keeps nothing: nobody would ever see what interpreting its bytes
// costs.
bool ScreenModelRead(const LocalScreen& local) {
  return local.screenWatcher == nullptr || local.screenWatcher->MayShowScreen() ||
         (local.liveWall != nullptr && *local.liveWall != 0);
}

void PassCheckpoints(PollPoint& poll, size_t bytes) {
  poll.Poll();
  for (size_t done = 0; done < bytes; done += AnsiInterpreter::kRunBytes) poll.Checkpoint();
}

void AnsiToScreen(CallerOutput& out, std::string_view text) {
  out.poll.Poll();
  if (!ScreenModelRead(out.local)) {
    // Nothing is rendered, but every run passes the checkpoint all the same.
    for (size_t done = 0; done < text.size(); done += AnsiInterpreter::kRunBytes) {
      out.poll.Checkpoint();
    }
    return;
  }
  OutputHooks hooks(out);
  struct DropUnfinishedAtEnd {
    AnsiInterpreter& ansi;
    ~DropUnfinishedAtEnd() { ansi.DropUnfinished(); }
  } dropAtEnd{out.local.ansi};
  out.local.ansi.Feed(out.local.screen, text, hooks, out.local.StatusOn > 0);
}

}  // namespace quilltag

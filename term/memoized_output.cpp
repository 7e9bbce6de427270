#include "term/memoized_output.h"

#include <string>

#include "term/ansi_screen.h"
#include "term/output.h"

namespace quilltag {

MemoizedOutput::MemoizedOutput(CallerOutput& out) : out_(out) {
  LocalScreen& local = out.local;
  if (!ScreenModelRead(local)) return;
  bool keepStatusRow = local.StatusOn > 0;
  if (local.backdropMemo == nullptr) local.backdropMemo = std::make_unique<RenderMemo>();
  if (local.backdropMemo->StartsFrom(local.Rendered(), keepStatusRow)) {
    mode_ = Mode::kReplaying;
  } else {
    local.backdropMemo->Begin(local.Rendered(), keepStatusRow);
    mode_ = Mode::kRecording;
  }
}

void MemoizedOutput::Print(std::string_view text) {
  std::string converted;
  Render(SendColor(out_, text, converted));
}

void MemoizedOutput::PrintConverted(std::string_view bytes) {
  if (out_.link.SerialCarrierLost() != 0) out_.poll.Exit();
  out_.link.SerialSendString(bytes);
  Render(bytes);
}

std::pair<int, int> MemoizedOutput::Cursor() const {
  // While replaying, the screen still shows where the list started.
  if (mode_ == Mode::kReplaying && replayed_ > 0) {
    return out_.local.backdropMemo->CursorAfter(replayed_ - 1);
  }
  return {out_.local.screen.Row(), out_.local.screen.Col()};
}

void MemoizedOutput::Render(std::string_view sent) {
  if (mode_ == Mode::kPlain) {
    AnsiToScreen(out_, sent);
    return;
  }
  RenderMemo& memo = *out_.local.backdropMemo;
  if (mode_ == Mode::kReplaying) {
    if (replayed_ < memo.Outputs() && memo.Output(replayed_) == sent) {
      PassCheckpoints(out_.poll, sent.size());
      ++replayed_;
      return;
    }
    StopReplaying();
  }
  AnsiToScreen(out_, sent);
  if (!memo.Append(sent)) mode_ = Mode::kPlain;
}

void MemoizedOutput::StopReplaying() {
  out_.local.backdropMemo->RewindTo(out_.local.Rendered(), replayed_);
  mode_ = Mode::kRecording;
}

void MemoizedOutput::Finish() {
  if (mode_ == Mode::kPlain) return;
  RenderMemo* memo = out_.local.backdropMemo.get();
  if (mode_ == Mode::kReplaying && replayed_ == memo->Outputs()) {
    memo->PutResult(out_.local.Rendered());
    return;
  }
  if (mode_ == Mode::kReplaying) StopReplaying();
  if (mode_ == Mode::kRecording) memo->Finish();
}

}  // namespace quilltag

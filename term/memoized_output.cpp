#include "term/memoized_output.h"

#include <string>

#include "term/ansi_screen.h"
#include "term/output.h"

namespace quilltag {

MemoizedOutput::MemoizedOutput(Session& s) : s_(s) {
  if (!ScreenModelRead(s)) return;
  bool keepStatusRow = s.local.StatusOn > 0;
  if (s.local.backdropMemo == nullptr) s.local.backdropMemo = std::make_unique<RenderMemo>();
  if (s.local.backdropMemo->StartsFrom(s.local.Rendered(), keepStatusRow)) {
    mode_ = Mode::kReplaying;
  } else {
    s.local.backdropMemo->Begin(s.local.Rendered(), keepStatusRow);
    mode_ = Mode::kRecording;
  }
}

void MemoizedOutput::Print(std::string_view text) {
  std::string converted;
  std::string_view sent = SendColor(s_, text, converted);
  if (mode_ == Mode::kPlain) {
    AnsiToScreen(s_, sent);
    return;
  }
  RenderMemo& memo = *s_.local.backdropMemo;
  if (mode_ == Mode::kReplaying) {
    if (replayed_ < memo.Outputs() && memo.Output(replayed_) == sent) {
      PassCheckpoints(s_, sent.size());
      ++replayed_;
      return;
    }
    StopReplaying();
  }
  AnsiToScreen(s_, sent);
  if (!memo.Append(sent)) mode_ = Mode::kPlain;
}

void MemoizedOutput::StopReplaying() {
  s_.local.backdropMemo->RewindTo(s_.local.Rendered(), replayed_);
  mode_ = Mode::kRecording;
}

void MemoizedOutput::Finish() {
  if (mode_ == Mode::kPlain) return;
  RenderMemo* memo = s_.local.backdropMemo.get();
  if (mode_ == Mode::kReplaying && replayed_ == memo->Outputs()) {
    memo->PutResult(s_.local.Rendered());
    return;
  }
  if (mode_ == Mode::kReplaying) StopReplaying();
  if (mode_ == Mode::kRecording) memo->Finish();
}

}  // namespace quilltag

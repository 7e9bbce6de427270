#include "platform/render_memo.h"

namespace quilltag {
namespace {

// Renders with no checkpoint: the memo's own interpreting sees no tick and no signal.
class QuietHooks final : public AnsiInterpreter::Hooks {
 public:
  explicit QuietHooks(const RenderedScreen& screen) : screen_(screen) {}
  size_t BeforeRun(size_t count) override { return count; }
  void ColorsSet(int fore, int back) override {
    screen_.lastFore = static_cast<int16_t>(fore);
    screen_.lastBack = static_cast<int16_t>(back);
  }

 private:
  const RenderedScreen& screen_;
};

}  // namespace

void RenderMemo::Begin(const RenderedScreen& start, bool keepStatusRow) {
  kept_ = false;
  reused_ = 0;
  keepStatusRow_ = keepStatusRow;
  start_.screen = start.screen;
  start_.ansi = start.ansi;
  start_.lastFore = start.lastFore;
  start_.lastBack = start.lastBack;
  bytes_.clear();
  ends_.clear();
}

bool RenderMemo::Append(std::string_view output) {
  if (output.size() > kMaxBytes - bytes_.size()) {
    kept_ = false;
    bytes_.clear();
    bytes_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
    return false;
  }
  bytes_.append(output);
  ends_.push_back(bytes_.size());
  return true;
}

void RenderMemo::Finish() {
  end_ = start_;
  RenderedScreen end{end_.screen, end_.ansi, end_.lastFore, end_.lastBack};
  QuietHooks hooks(end);
  cursors_.clear();
  for (size_t k = 0; k < ends_.size(); ++k) {
    end.ansi.Feed(end.screen, Output(k), hooks, keepStatusRow_);
    end.ansi.DropUnfinished();
    cursors_.emplace_back(end.screen.Row(), end.screen.Col());
  }
  kept_ = !keepStatusRow_ ||
          end_.screen.RowStamp(ScreenModel::kRows) == start_.screen.RowStamp(ScreenModel::kRows);
}

bool RenderMemo::StartsFrom(const RenderedScreen& now, bool keepStatusRow) const {
  return kept_ && keepStatusRow == keepStatusRow_ && now.ansi == start_.ansi &&
         now.lastFore == start_.lastFore && now.lastBack == start_.lastBack &&
         now.screen.SameContent(start_.screen, LastRenderedRow());
}

std::string_view RenderMemo::Output(size_t index) const {
  size_t from = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(bytes_).substr(from, ends_[index] - from);
}

void RenderMemo::PutResult(const RenderedScreen& live) const {
  live.screen.TakeChanges(start_.screen, end_.screen, LastRenderedRow());
  live.ansi = end_.ansi;
  live.lastFore = end_.lastFore;
  live.lastBack = end_.lastBack;
  ++reused_;
}

void RenderMemo::RewindTo(const RenderedScreen& live, size_t count) {
  live.screen.MoveTo(start_.screen.Row(), start_.screen.Col());
  live.screen.SetColors(start_.screen.Fore(), start_.screen.Back());
  live.ansi = start_.ansi;
  live.lastFore = start_.lastFore;
  live.lastBack = start_.lastBack;
  Interpret(live, count);
  kept_ = false;
  reused_ = 0;
  if (count < ends_.size()) {
    bytes_.resize(count == 0 ? 0 : ends_[count - 1]);
    ends_.resize(count);
  }
}

void RenderMemo::Interpret(const RenderedScreen& onto, size_t count) const {
  QuietHooks hooks(onto);
  for (size_t k = 0; k < count; ++k) {
    onto.ansi.Feed(onto.screen, Output(k), hooks, keepStatusRow_);
    onto.ansi.DropUnfinished();
  }
}

}  // namespace quilltag

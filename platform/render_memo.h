#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"

namespace quilltag {

// The local screen as the interpreter renders on it: the cells, the interpreter, and the colours
// the last colour sequence set (what a tick restores after it drew the status line).
struct RenderedScreen {
  ScreenModel& screen;
  AnsiInterpreter& ansi;
  int16_t& lastFore;
  int16_t& lastBack;
};

// What interpreting a list of outputs did to the local screen from one starting state, kept so
// that the same outputs from the same state need not be interpreted again: a backdrop is the same
// bytes at every redraw, on a screen just cleared. Each output is interpreted on its own (an
// unfinished sequence is dropped at its end), with or without a kept status row. Its memory is
// bounded: outputs past kMaxBytes in all are not kept.
class RenderMemo {
 public:
  static constexpr size_t kMaxBytes = 64 * 1024;

  // Forgets what was kept and starts a new list from the screen as it is now.
  void Begin(const RenderedScreen& start, bool keepStatusRow);
  // Adds an output to the list; false (and the memo forgotten) when it would hold too many bytes.
  bool Append(std::string_view output);
  // Ends the list: interprets it from the start, nothing else in between, and keeps the result.
  // With a kept status row, a list that writes on the status row is not kept (a tick may have
  // written there meanwhile).
  void Finish();

  // Whether a finished list was kept that starts from what the screen shows now.
  bool StartsFrom(const RenderedScreen& now, bool keepStatusRow) const;
  size_t Outputs() const { return ends_.size(); }
  std::string_view Output(size_t index) const;
  // Where the cursor stood after output `index` of a finished list (row, column).
  std::pair<int, int> CursorAfter(size_t index) const { return cursors_[index]; }

  // The screen, which showed the list's start when it began and has only had its status row,
  // cursor and colours changed since, is made what the whole list leaves. Only after StartsFrom.
  void PutResult(const RenderedScreen& live) const;
  // The same screen is made what the list's first `count` outputs leave, interpreted again, and
  // the list is cut there to be continued with Append and ended with Finish.
  void RewindTo(const RenderedScreen& live, size_t count);

  // How many times PutResult has put the result in place since the list began or was cut.
  size_t TimesReused() const { return reused_; }

 private:
  struct State {
    ScreenModel screen;
    AnsiInterpreter ansi;
    int16_t lastFore = 0;
    int16_t lastBack = 0;
  };

  // The rows the list may change: with a kept status row, the status row is the status line's.
  int LastRenderedRow() const {
    return keepStatusRow_ ? ScreenModel::kScrollRows : ScreenModel::kRows;
  }
  // Interprets outputs [0, count) on the screen, as each output call does, passing no checkpoint.
  void Interpret(const RenderedScreen& onto, size_t count) const;

  bool kept_ = false;
  mutable size_t reused_ = 0;
  bool keepStatusRow_ = false;
  State start_;
  State end_;
  std::string bytes_;
  std::vector<size_t> ends_;                  // where each output ends in bytes_
  std::vector<std::pair<int, int>> cursors_;  // the cursor after each output, once finished
};

}  // namespace quilltag

#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "session/session.h"

namespace quilltag {

// Sends a list of outputs as PrintColor would, each in turn, and renders them on the local screen
// through the screen's memo of the last such list: when the list starts from the screen the
// memo started from and its outputs are the memo's, byte for byte, they only pass the checkpoints
// (as when nothing reads the screen) and the memo's result is put in place at Finish; the screen
// ends as interpreting them would have left it. A list that differs is interpreted from where it
// differs on, and becomes the memo. Nothing is kept when nothing reads the screen.
class MemoizedOutput {
 public:
  explicit MemoizedOutput(CallerOutput& out);
  // As PrintColor. May end the session.
  void Print(std::string_view text);
  // As PrintConverted: bytes whose colour codes are converted already. May end the session.
  void PrintConverted(std::string_view bytes);
  // Where the local screen's cursor stands after the outputs so far (row, column), as
  // interpreting them would have left it.
  std::pair<int, int> Cursor() const;
  // The list is complete.
  void Finish();

 private:
  enum class Mode { kPlain, kRecording, kReplaying };

  // The outputs replayed so far are interpreted after all; what follows is recorded.
  void StopReplaying();
  // The bytes were sent: they are rendered, or only pass the checkpoints when the memo has them.
  void Render(std::string_view sent);

  CallerOutput& out_;
  Mode mode_ = Mode::kPlain;
  size_t replayed_ = 0;
};

}  // namespace quilltag

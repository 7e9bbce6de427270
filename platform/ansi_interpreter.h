#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/screen_model.h"

namespace quilltag {

// The local screen's ANSI interpreter: takes the bytes sent to the caller and renders them on a
// screen model: plain characters at the cursor, colour, clear screen, cursor position and moves,
// save and restore, clear to end of line; every other sequence is dropped. It owns its parser
// state, its pen and its saved cursor, so a sequence may arrive over several Feed calls. Its
// memory stays the same whatever it is fed: a sequence is followed as it comes, never stored.
class AnsiInterpreter {
 public:
  // What the interpreter tells its owner while it renders.
  class Hooks {
   public:
    virtual ~Hooks() = default;
    // Before each byte is taken, unless BeforeRun is overridden. It may throw; the interpreter
    // stays consistent and the bytes after it are not rendered.
    virtual void BeforeByte() {}
    // Before a run of `count` bytes (at least 1, at most kRunBytes) is taken, text and
    // sequences alike. Answers how many of them may be taken before it is asked again (1 to
    // count). May throw as BeforeByte may.
    virtual size_t BeforeRun(size_t /*count*/) {
      BeforeByte();
      return 1;
    }
    // A colour sequence has set the pen: the screen's colour numbers (0-15 each) now in use.
    virtual void ColorsSet(int /*fore*/, int /*back*/) {}
  };

  static constexpr int kNone = -1;
  // The longest run a BeforeRun hook is asked about: a line of the screen.
  static constexpr size_t kRunBytes = 80;

  // Renders the bytes on the screen. With keepStatusRow, a clear-screen sequence clears rows
  // 1-24 only.
  void Feed(ScreenModel& screen, std::string_view bytes, Hooks& hooks, bool keepStatusRow);

  // Forgets a sequence that has begun but not ended: the next byte starts afresh.
  void DropUnfinished() { state_ = State::kText; }

  // The pen as the last colour sequence left it: intensity 0 or 1, foreground 30-37 or (bright)
  // 90-97 and background 40-47 or (bright) 100-107, each kNone until a colour sequence has set
  // it; and whether reverse video is on (foreground and background swapped on the screen).
  int Intensity() const { return intensity_; }
  int Fore() const { return fore_; }
  int Back() const { return back_; }
  bool Reverse() const { return reverse_; }
  // Forgets the pen (kNone): the next colour sequence starts from light gray on black.
  void ResetPen() {
    intensity_ = fore_ = back_ = kNone;
    reverse_ = false;
  }

  // Where a save-cursor sequence left the cursor (1,1 until one has).
  int SavedRow() const { return savedRow_; }
  int SavedCol() const { return savedCol_; }

  // The same parser state, pen and saved cursor.
  bool operator==(const AnsiInterpreter&) const = default;

 private:
  enum class State : uint8_t {
    kText,       // outside a sequence
    kEscape,     // after ESC
    kParams,     // after ESC [, only digits and ';' since
    kUnfollowed  // a sequence this screen does not follow: dropped at its final letter
  };

  // Takes one byte that is not part of a run of printable text.
  void TakeByte(ScreenModel& screen, unsigned char c, Hooks& hooks, bool keepStatusRow);
  // Takes the digits and separators of a sequence's parameters from bytes[i, end), up to the
  // first other byte.
  void TakeParamBytes(std::string_view bytes, size_t& i, size_t end);
  void StartSequence();
  // A letter inside a sequence ends it; a sequence this screen follows then acts.
  void EndSequence(ScreenModel& screen, char letter, Hooks& hooks, bool keepStatusRow);
  void EndParam();
  void TakeColorParam(int param);
  void FinalLetter(ScreenModel& screen, char letter, Hooks& hooks, bool keepStatusRow);
  void ApplyColor(ScreenModel& screen, Hooks& hooks);
  // Intensity 0 or 1, foreground 30-37 or 90-97, background 40-47 or 100-107, reverse video.
  void SetPen(ScreenModel& screen, Hooks& hooks, int intensity, int fore, int back, bool reverse);
  // The parameter at index 0 or 1, or the fallback when it is missing or 0.
  int CountParam(int index, int fallback) const;

  State state_ = State::kText;
  // The sequence being read: its first two parameters, the number of parameters ended so far and
  // the one being read (kNone while it has no digit).
  int firstParams_[2] = {kNone, kNone};
  int paramCount_ = 0;
  int current_ = kNone;
  // What the colour parameters so far do to the pen: whether one resets it, and what they set
  // after the last reset (kNone: nothing; reverse video 0 or 1).
  bool colorReset_ = false;
  int colorIntensity_ = kNone;
  int colorFore_ = kNone;
  int colorBack_ = kNone;
  int colorReverse_ = kNone;

  int intensity_ = kNone;
  int fore_ = kNone;
  int back_ = kNone;
  bool reverse_ = false;
  int savedRow_ = 1;
  int savedCol_ = 1;
};

}  // namespace quilltag

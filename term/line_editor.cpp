#include "term/line_editor.h"

#include "term/idle_wait.h"
#include "term/output.h"

namespace quilltag {
namespace {

const std::string kEraseLast = {' ', kBackspace, kBackspace, ' ', kBackspace};

constexpr char kBell = 7;

// Where the caller's byte stream stands in an escape sequence. A terminal may split a sequence
// over two reads, so this lasts across rounds. kInSequence: a CSI or SS3 sequence, up to its final
// byte; kIntermediate: Esc and intermediate bytes (Esc ( B), up to the final byte; kString: a
// control string (OSC, DCS, SOS, PM, APC) up to BEL or Esc \.
enum class Escape { kNone, kAfterEsc, kInSequence, kIntermediate, kString, kStringEsc };

class LineBuilder {
 public:
  LineBuilder(CallerOutput& out, int maxLength, const LineView& view)
      : out_(out), maxLength_(maxLength), kind_(view.kind), preview_(view, maxLength) {}

  // Handles the caller's bytes of one round; true when Enter ended the line (whatever followed
  // it in the same chunk is thrown away).
  bool TakeCallerChunk(std::string_view chunk) {
    // A read holding nothing but Esc is the Esc key pressed on its own, not the start of a
    // sequence split over reads: it is dropped, and the next read is taken as keys of its own.
    if (chunk == "\x1b" && escape_ != Escape::kString) {
      out_.poll.CheckCarrier();
      escape_ = Escape::kNone;
      return false;
    }
    for (char c : chunk) {
      out_.poll.CheckCarrier();
      if (TakeByte(static_cast<unsigned char>(c), /*fromCaller=*/true)) return true;
    }
    EchoRun();
    ShowPreview();
    return false;
  }

  // A key of the sysop's. An extended key (code 0 and a scan code) means nothing here.
  bool TakeLocalKey(std::string_view key) {
    if (key.empty() || key[0] == '\0') return false;
    for (char c : key) {
      out_.poll.CheckCarrier();
      if (TakeByte(static_cast<unsigned char>(c), /*fromCaller=*/false)) return true;
    }
    EchoRun();
    ShowPreview();
    return false;
  }

  const std::string& Line() const { return line_; }

 private:
  bool TakeByte(unsigned char c, bool fromCaller) {
    // Enter and the erase keys keep their meaning even inside a broken-off escape sequence, so a
    // lone Esc key cannot swallow the Enter typed after it.
    if (c == kCarriageReturn) {
      EchoRun();
      ShowPreview();
      return true;
    }
    if (c == kBackspace || c == kDelete) {
      EchoRun();
      EraseLast();
      return false;
    }
    if (c == kEsc && fromCaller) {
      escape_ = escape_ == Escape::kString ? Escape::kStringEsc : Escape::kAfterEsc;
      return false;
    }
    if (escape_ == Escape::kString) {
      if (c == kBell) escape_ = Escape::kNone;
      return false;
    }
    if (escape_ == Escape::kStringEsc) {
      if (c == '\\') {
        escape_ = Escape::kNone;
        return false;
      }
      escape_ = Escape::kAfterEsc;  // the string ended at the Esc, which begins a new sequence
    }
    if (c < 32) return false;
    if (escape_ == Escape::kAfterEsc) {
      if (c == '[' || c == 'O') {
        escape_ = Escape::kInSequence;
      } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        escape_ = Escape::kString;
      } else if (c >= 32 && c <= 47) {
        escape_ = Escape::kIntermediate;
      } else {
        escape_ = Escape::kNone;
      }
      return false;
    }
    if (escape_ == Escape::kInSequence) {
      if (c >= 64 && c <= 126) escape_ = Escape::kNone;
      return false;
    }
    if (escape_ == Escape::kIntermediate) {
      if (c > 47) escape_ = Escape::kNone;
      return false;
    }
    if (static_cast<int>(line_.size()) < maxLength_) {
      line_ += static_cast<char>(c);
      run_ += static_cast<char>(c);
    }
    return false;
  }

  // Accepted bytes go out together, raw: a colour code typed shows as typed on both sides.
  void EchoRun() {
    if (run_.empty()) return;
    if (kind_ == LineView::Kind::kColorPreview) {
      run_.clear();  // the field is drawn again once the chunk is taken
      return;
    }
    out_.poll.CheckCarrier();
    if (kind_ == LineView::Kind::kPlain) {
      PrintConverted(out_, run_);
      run_.clear();
      return;
    }
    out_.link.SerialSendString(run_);
    out_.local.screen.WriteRaw(run_);
    run_.clear();
    PrintColor(out_, kBlockCursor);
  }

  // The colour preview draws the field again once a chunk is taken, and only when it changed.
  void ShowPreview() {
    if (kind_ != LineView::Kind::kColorPreview || line_ == previewed_) return;
    PrintConverted(out_, preview_.Redraw(line_));
    previewed_ = line_;
  }

  // The plain view erases nothing on the screen (it sends no control bytes): the line is read
  // back to the caller once it is taken.
  void EraseLast() {
    if (line_.empty()) return;
    if (kind_ != LineView::Kind::kAsTyped) {
      line_.pop_back();
      return;
    }
    PrintColor(out_, kEraseLast);
    PrintColor(out_, kBlockCursor);
    line_.pop_back();
  }

  CallerOutput& out_;
  int maxLength_;
  LineView::Kind kind_;
  LinePreview preview_;
  std::string previewed_;
  std::string line_;
  std::string run_;
  Escape escape_ = Escape::kNone;
};

// All the caller's bytes that are waiting now, including any that arrive while reading.
std::string ReadCallerChunk(CallerOutput& out) {
  std::string chunk;
  for (;;) {
    out.poll.Poll();
    if (out.link.SerialCharsWaiting() == 0) break;
    chunk += static_cast<char>(out.link.SerialReadChar());
    out.poll.CheckCarrier();
  }
  return chunk;
}

}  // namespace

std::string EditLine(KeyInput& in, int maxLength, const LineView& view) {
  CallerOutput& out = in.output;
  const bool plain = view.kind == LineView::Kind::kPlain;
  LineBuilder builder(out, maxLength, view);
  // What the caller typed before the prompt (sent just before this) reached them is dropped;
  // what they typed after it is the line, however soon it came.
  out.link.DropTypeAhead();
  if (!plain) PrintColor(out, kBlockCursor);
  for (;;) {
    out.poll.Poll();
    std::string localKey;
    if (WaitForKeyOrCaller(in, IdleBound::kInclusive, PortlessCarrier::kIgnored, localKey) ==
        KeyWaitEnd::kCarrierLost) {
      out.poll.CheckCarrier();
    }
    out.poll.Poll();
    std::string chunk = localKey.empty() ? ReadCallerChunk(out) : localKey;
    out.poll.Poll();
    bool ended = localKey.empty() ? builder.TakeCallerChunk(chunk) : builder.TakeLocalKey(localKey);
    if (ended) break;
  }
  out.poll.Poll();
  PrintColor(out, plain ? out.CrLf : std::string{' ', kBackspace});
  return builder.Line();
}

}  // namespace quilltag

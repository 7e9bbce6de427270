#include "session/diagnostic_log.h"

#include <unistd.h>

#include "platform/log_text.h"

namespace quilltag {
namespace {

constexpr size_t kMaxEventBytes = 400;

}  // namespace

std::string DiagnosticLine(const Diagnostics& d, std::string_view event) {
  return DiagnosticLineFor(
      d.clock, {d.options.NodeNumber, d.options.WallFileName, d.caller.UserName}, event);
}

void WriteDiagnostic(Diagnostics& d, std::string_view event) {
  // The diagnostic must never become the failure: the session ends as it was ending.
  try {
    WriteDiagnosticText(DiagnosticLine(d, event) + "\n", &d.link);
  } catch (...) {
  }
}

void WriteSysopNotice(Diagnostics& d, std::string_view text) {
  try {
    if (StandardErrorIsFree(&d.link)) {
      WriteIfRoom(STDERR_FILENO, "quilltag: " + CleanLogText(text, kMaxEventBytes) + "\n");
    } else {
      AppendCapped(kDiagnosticLogName, DiagnosticLine(d, text) + "\n", kDiagnosticLogCap);
    }
  } catch (...) {
    // A notice must never become a failure.
  }
}

void WriteDiagnosticOnce(Diagnostics& d, const std::string& key, std::string_view event,
                         bool aboutCaller) {
  // Bounded: a session meeting an endless stream of new problems stops saying them.
  if (d.DiagnosedOnce.size() >= 256 || !d.DiagnosedOnce.insert(key).second) return;
  if (aboutCaller) {
    WriteDiagnostic(d, event);
    return;
  }
  try {
    DiagnosticWho who{d.options.NodeNumber, d.options.WallFileName, std::nullopt};
    WriteDiagnosticText(DiagnosticLineFor(d.clock, who, event) + "\n", &d.link);
  } catch (...) {
    // A diagnostic must never become a failure.
  }
}

void NoteSessionEnd(Diagnostics& d, std::string_view reason) {
  if (d.EndNoted) return;
  d.EndNoted = true;
  WriteDiagnostic(d, "session ended: " + std::string(reason));
}

std::string CarrierLostReason(const SerialKit& link, const SignalFlags* signals) {
  if (link.OutputStalled()) {
    return "stalled caller (no output taken for two minutes), carrier counted as lost";
  }
  if (signals != nullptr && signals->hangup != 0) return "carrier lost (SIGHUP)";
  return "carrier lost";
}

}  // namespace quilltag

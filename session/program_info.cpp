#include "session/program_info.h"

#include <cctype>
#include <string_view>

#include "platform/version.h"
#include "session/diagnostic_log.h"

namespace quilltag {
namespace {

// The letters of the door's options. A letter may be followed by its value, with or without
// blanks in between (/N5, /G 4).
constexpr std::string_view kOptionLetters = "NGPARSUKWLFHCT";

// A value standing apart from its option: it starts like a number (&H and &O included).
bool IsNumberWord(std::string_view word) {
  return !word.empty() &&
         std::string_view("+-.0123456789&").find(word[0]) != std::string_view::npos;
}

}  // namespace

InfoRequest InfoRequested(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return InfoRequest::kHelp;
    if (arg == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

std::string VersionText() {
  return "quilltag (QuillTag) " + std::string(kVersion) + "\n" + std::string(kLicenceNotice);
}

std::string UsageText() {
  return "Usage: quilltag [/N n] [/G n] [/P n] [/A] [/R] [/S] [/U] [/K] [/W n] [/L] [/F n] [/H]\n"
         "                [/C] [/T]\n"
         "A wall door for one caller: the BBS starts it in the door folder after writing the\n"
         "drop file that LINKTO.BBS (or LINKTO.n) describes, and hands it the caller's link.\n"
         "\n"
         "Options (either case, any order, blanks between them optional):\n"
         "  /N n   node number: read LINKTO.n instead of LINKTO.BBS (two characters)\n"
         "  /G n   theme number from the catalogue QTW.DAT (default 0)\n"
         "  /P n   pick the theme at random from 0 to n (replaces /G)\n"
         "  /A     ask the caller at once whether they want to add a line\n"
         "  /R     sign postings with the name the description's line 2 points at\n"
         "  /S     do not write the log QUILLTAG.LOG\n"
         "  /U     the caller's terminal is UTF-8 (the wall and log stay CP437)\n"
         "  /K     the caller types UTF-8; the BBS translates the door's CP437 for them\n"
         "  /W n   use the wall file Wall.n instead of Wall.0\n"
         "  /L     live wall: other nodes' postings appear while the caller waits\n"
         "  /F n   flood limit: a caller may post once every n minutes on a wall\n"
         "  /H     H at the command prompt pages back through the wall's earlier lines\n"
         "  /C     colour preview: the line is shown in its colours as the caller types it\n"
         "  /T     plain-text wall for callers without ANSI (no art, no colour, no cursor\n"
         "         moves); T at the command prompt asks for it with ANSI\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "\n"
         "Anything else on the command line is ignored and named on standard error (in\n"
         "QTDIAG.LOG when standard error is the caller's link or the console's terminal).\n"
         "Check a door folder with 'quilltag-admin check'. The exit status is always 0.\n";
}

std::vector<std::string> UnknownOptions(std::string_view tail) {
  std::vector<std::string> unknown;
  bool valueMayFollow = false;  // a known option stands just before, still without its value
  size_t at = 0;
  while (at < tail.size()) {
    if (tail[at] == ' ') {
      ++at;
      continue;
    }
    // A piece runs to the next blank, or to the next slash that starts another option.
    size_t end = at + 1;
    while (end < tail.size() && tail[end] != ' ' && tail[end] != '/') ++end;
    std::string_view piece = tail.substr(at, end - at);
    if (piece.size() >= 2 && piece[0] == '/' &&
        kOptionLetters.find(static_cast<char>(
            std::toupper(static_cast<unsigned char>(piece[1])))) != std::string_view::npos) {
      valueMayFollow = piece.size() == 2;
    } else if (valueMayFollow && IsNumberWord(piece)) {
      valueMayFollow = false;
    } else {
      unknown.emplace_back(piece);
      valueMayFollow = false;
    }
    at = end;
  }
  return unknown;
}

void NoteUnknownOptions(Diagnostics& d, const SessionOptions& options) {
  for (const std::string& piece : UnknownOptions(options.CommandTailAsTyped)) {
    WriteSysopNotice(d, "ignoring unknown option '" + piece + "' (see 'quilltag --help')");
  }
}

}  // namespace quilltag

/*
 * Runs the quilltag-admin command line. ParseOptions turns the arguments into Options with
 * getopt_long. CheckShape matches the first operand against the command table and rejects a wrong
 * operand count or an option that does not apply. RunAdmin then changes into the door folder,
 * optionally takes on its owner, and hands off to one handler per command. Each handler writes its
 * results to out and returns an exit status. Wrong usage travels as UsageError and ends in status
 * 2; other std::exception failures and SessionEnd end in status 1 with one line on err.
 */
#include "admin/admin_program.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "admin/admin_log.h"
#include "admin/block_commands.h"
#include "admin/check.h"
#include "admin/echo_commands.h"
#include "admin/folder_owner_refusal.h"
#include "admin/history_commands.h"
#include "admin/init_command.h"
#include "admin/picture_output.h"
#include "admin/postings_log.h"
#include "admin/preview.h"
#include "admin/tool_wall.h"
#include "admin/wall_commands.h"
#include "admin/web_command.h"
#include "platform/cp437.h"
#include "platform/diagnostic_file.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/log_text.h"
#include "platform/version.h"
#include "store/caller_match.h"
#include "store/echo/entry_sources.h"
#include "wall/theme_catalogue.h"

namespace quilltag::admin {
namespace {

// The prefix of every message written to err, and the name the usage hint tells the user to run
// with --help.
constexpr const char* kProgram = "quilltag-admin";

// Printed as is to out for --help. It describes the same command and option names that the kLong
// and Commands() tables define.
constexpr const char* kHelp =
    "Usage: quilltag-admin [--dir DIR] COMMAND [OPTION]...\n"
    "Looks after the walls of a QuillTag door folder (the current folder, or DIR).\n"
    "\n"
    "Commands:\n"
    "  list [--wall N] [--ansi]     the ten entries of Wall.0 (or Wall.N), oldest first,\n"
    "                               colour codes as typed (--ansi: in colour)\n"
    "  remove K [--wall N]          remove entry K (1-10 as list numbers them); the entries\n"
    "                               above it move down and the line that scrolled off last\n"
    "                               comes back at the top from the history (a blank entry\n"
    "                               when there is none); the line stays in the history,\n"
    "                               marked removed\n"
    "  clear [--wall N]             blank all ten entries (marked removed in the history)\n"
    "  history [--since DATE] [--wall N]\n"
    "                               the lines that stood on the wall as callers may page back\n"
    "                               through them (QTHIST.N), oldest first, one line each: date\n"
    "                               and time (UTC), board or local, signature, text (separated\n"
    "                               by tabs); DATE as for log, a day in UTC\n"
    "  removed [--wall N]           the removed lines, numbered, the latest removal first\n"
    "  restore K [--wall N]         put line K of removed back on the wall where its posting\n"
    "                               time places it (when it is still among the ten newest)\n"
    "                               and in the history\n"
    "  log [--since DATE] [--wall N]\n"
    "                               the postings of QUILLTAG.LOG, one line each: date, time,\n"
    "                               wall, caller, signature, text (separated by tabs);\n"
    "                               DATE is YYYY-MM-DD or MM-DD-YYYY, postings on or after it\n"
    "  diag                         the door's diagnostic log, QTDIAG.LOG: one line per\n"
    "                               abnormal session end or failed step, oldest first\n"
    "  preview THEME [-o FILE.png] [--sample] [--wall N]\n"
    "                               the theme with the current wall (or sample entries) as a\n"
    "                               caller sees it: a PNG picture, or on this terminal\n"
    "  check [--node N] [--wall N]  reads the folder as the door started with /N N and /W N\n"
    "                               would: LINKTO.BBS (LINKTO.N), the drop file it names,\n"
    "                               the link, the themes, the wall and what the door's user\n"
    "                               may write; prints what the door would do for that caller\n"
    "                               and every problem (exit status 1 when there is one)\n"
    "  echo                         the echomail area of the shared wall (QTECHO.CFG): its\n"
    "                               settings, messages, and how many the door has not read\n"
    "  echo-take                    take the area's new messages into the shared wall now\n"
    "                               (for the BBS's event after the tosser has run)\n"
    "  web DIR [--wall N] [--theme NAME] [--follow] [--sample]\n"
    "                               write the wall as a web page into DIR: index.html (the\n"
    "                               theme and the entries as a caller sees them), wall.css,\n"
    "                               wall.js, wall.json and the Atom feed feed.xml;\n"
    "                               --follow writes them again whenever the wall changes\n"
    "  block [--author NAME] [--source BBS] [--address ADDR]\n"
    "                               never take lines from the network by this author at this\n"
    "                               board (its name, its FTN address, or both), or any line\n"
    "                               of the board when no author is given (QTBLOCK.CFG)\n"
    "  block --caller NAME          this board's caller NAME (as the drop file names them)\n"
    "                               may read the wall but not post\n"
    "  unblock [--author NAME] [--source BBS] [--address ADDR] | --caller NAME\n"
    "                               take such lines again, or let the caller post again\n"
    "  blocks                       the blocks, and how many removed lines are remembered\n"
    "  init DIR [--user USER]       make a door folder from the installed themes and sample\n"
    "                               descriptions (and QTW.DAT); files already there are kept\n"
    "\n"
    "Options:\n"
    "  -d, --dir DIR     the door folder (default: the current folder)\n"
    "  -w, --wall N      the wall file Wall.N (0-999; default 0)\n"
    "  -n, --node N      check: the node number (0-99; default 0)\n"
    "      --ansi        list: show the entries in colour\n"
    "      --since DATE  log, history: only postings from DATE on\n"
    "  -o, --output FILE preview: write a PNG picture instead of drawing on the terminal;\n"
    "                    FILE - is standard output, a device or a pipe is written to,\n"
    "                    a link to a file replaces the file it leads to\n"
    "      --sample      preview, web: ten sample entries instead of the wall\n"
    "      --theme NAME  web: the theme (default: theme 0 of QTW.DAT)\n"
    "      --follow      web: keep DIR current until SIGTERM\n"
    "      --author NAME   block, unblock: the author (the signature the wall shows)\n"
    "      --source BBS    block, unblock: the board's name (Source, or the origin line)\n"
    "      --address ADDR  block, unblock: the board's FTN address, like 21:1/100\n"
    "      --user USER     init: the folder and the files the door writes belong to USER,\n"
    "                      the user the BBS runs its doors as\n"
    "      --caller NAME   block, unblock: a caller of this board (case and blanks around the\n"
    "                      name do not count)\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "remove, clear and restore take the same lock as the door's postings, so a caller posting\n"
    "at the same moment loses nothing; every change is recorded in QTADMIN.LOG. A network\n"
    "line removed from the shared wall is never taken again unless it is restored. Names are "
    "matched without regard to\n"
    "case, blanks around them or colour codes.\n"
    "Run as root, every command but init first becomes the owner of the door folder (its user\n"
    "and groups) and works as that user, the hook included; where it cannot, it does nothing\n"
    "and names the command to run instead (runuser -u USER -- quilltag-admin ...).\n"
    "Exit status: 0 done, 1 a file could not be read or changed (check: a problem found),\n"
    "2 wrong usage.\n";

// Thrown for a wrong command line. It is not a std::exception, so RunAdmin's own handler for it
// gives exit status 2 with the --help hint, not status 1.
struct UsageError {
  std::string message;
};

// What ParseOptions gathered. An empty optional means the option was not given, so each command
// picks its own default (wall 0, node 0) or, for log, no filter at all.
struct Options {
  std::optional<std::string> dir;
  std::optional<int> wall;
  std::optional<int> node;
  bool ansi = false;
  std::optional<std::string> since;
  std::optional<std::string> output;
  bool sample = false;
  std::optional<std::string> theme;
  bool follow = false;
  BlockRequest block;
  std::optional<std::string> user;
  std::optional<std::string> caller;
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
  // CheckShape checks these against the command's allowed names. A repeated option appears once
  // here, and its last value is the one kept.
  std::set<std::string> given;  // long names of the options used
};

// A whole number from min to max written in decimal digits only.
std::optional<int> WholeNumber(const std::string& text, int min, int max) {
  // Allowing at most four characters keeps std::stoi well inside int's range. The digit-only loop
  // rejects the signs and blanks stoi would accept, so '+5' or ' 5' fail, '007' gives 7, and
  // '1000' fails a 0-999 range.
  if (text.empty() || text.size() > 4) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // This cannot throw: the text is one to four decimal digits.
  int value = std::stoi(text);
  if (value < min || value > max) return std::nullopt;
  return value;
}

// getopt_long wants a mutable, null-terminated char* array, so the arguments are copied into
// strings that live for the whole scan, and argv points into their buffers. getopt skips args[0]
// as the program name.
Options ParseOptions(const std::vector<std::string>& args) {
  static const option kLong[] = {
      {"dir", required_argument, nullptr, 'd'},     {"wall", required_argument, nullptr, 'w'},
      {"node", required_argument, nullptr, 'n'},    {"ansi", no_argument, nullptr, 'a'},
      {"since", required_argument, nullptr, 's'},   {"output", required_argument, nullptr, 'o'},
      {"sample", no_argument, nullptr, 'S'},        {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},       {"theme", required_argument, nullptr, 't'},
      {"follow", no_argument, nullptr, 'F'},        {"author", required_argument, nullptr, 1001},
      {"source", required_argument, nullptr, 1002}, {"address", required_argument, nullptr, 1003},
      {"user", required_argument, nullptr, 1004},  // init
      {"caller", required_argument, nullptr, 1005}, {nullptr, 0, nullptr, 0}};
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The trailing null pointer is not counted.
  int argc = static_cast<int>(args.size());

  Options options;
  // With GNU getopt, 0 rather than 1 also resets its internal scanning state, which matters when
  // RunAdmin is called more than once in one process.
  optind = 0;  // a fresh scan each time
  // getopt prints nothing itself, so every bad option is reported once, through UsageError.
  opterr = 0;
  for (;;) {
    int longIndex = -1;
    // The leading ':' makes a missing value come back as ':' instead of '?', which the switch
    // reports separately. Only -d, -w, -n, -o and -h have short forms, so '-a' is an unknown
    // option even though 'a' is the value of --ansi.
    int c = getopt_long(argc, argv.data(), ":d:w:n:o:h", kLong, &longIndex);
    if (c == -1) break;
    std::string name;
    // The long name is recorded even for short options: '-w' finds the kLong entry whose val is
    // 'w' and records 'wall', so CheckShape judges both spellings alike.
    if (longIndex >= 0) {
      name = kLong[longIndex].name;
    } else {
      // Vals are unique in kLong, so at most one entry matches; the terminating entry is skipped
      // by its null name.
      for (const option& o : kLong) {
        if (o.name != nullptr && o.val == c) name = o.name;
      }
    }
    switch (c) {
      case 'd':
        options.dir = optarg;
        break;
      case 'w':
        // The number is range-checked at once, so '-w 1000' or '-w x' stops the run before any
        // command is looked up.
        options.wall = WholeNumber(optarg, 0, 999);
        if (!options.wall) {
          throw UsageError{"invalid wall number '" + std::string(optarg) + "' (0-999)"};
        }
        break;
      case 'n':
        options.node = WholeNumber(optarg, 0, 99);
        if (!options.node) {
          throw UsageError{"invalid node number '" + std::string(optarg) + "' (0-99)"};
        }
        break;
      case 'a':
        options.ansi = true;
        break;
      case 's':
        options.since = optarg;
        break;
      case 'o':
        options.output = optarg;
        break;
      case 'S':
        options.sample = true;
        break;
      case 't':
        options.theme = optarg;
        break;
      case 'F':
        options.follow = true;
        break;
      case 'h':
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case 1001:
        options.block.author = optarg;
        break;
      case 1002:
        options.block.source = optarg;
        break;
      case 1003:
        options.block.address = optarg;
        break;
      case 1004:
        options.user = optarg;
        break;
      case 1005:
        options.caller = optarg;
        break;
      case ':':
        // argv[optind - 1] is the argument just scanned: the option left without its value, as the
        // user typed it.
        throw UsageError{"option '" + std::string(argv[optind - 1]) + "' needs a value"};
      default:
        // An unknown short option sets optopt to its letter. For an unknown long option GNU getopt
        // leaves optopt at 0, so the whole argument is quoted instead.
        if (optopt != 0) throw UsageError{"unknown option '-" + std::string(1, optopt) + "'"};
        throw UsageError{"unknown option '" + std::string(argv[optind - 1]) + "'"};
    }
    // Only recognised options reach this line, because the error cases above throw.
    options.given.insert(name);
  }
  // GNU getopt_long permutes argv so that non-options end up after optind, which lets options
  // follow the command: 'remove 3 --wall 2' gives the operands remove and 3. They are read from
  // argv, not args, because only argv was reordered.
  for (int i = optind; i < argc; ++i) options.operands.push_back(argv[i]);
  return options;
}

// One row of the command table: how many operands follow the command, the name used when one is
// missing, and the long option names it accepts besides --dir and --help.
struct CommandShape {
  const char* name;
  size_t operands;
  const char* operandName;
  std::set<std::string> allowed;
};

// Built once, on first use. CheckShape searches it by name, so a command not listed here is
// unknown to the tool.
const std::vector<CommandShape>& Commands() {
  static const std::vector<CommandShape> commands = {
      {"list", 0, "", {"wall", "ansi"}},
      {"remove", 1, "K", {"wall"}},
      {"clear", 0, "", {"wall"}},
      {"log", 0, "", {"since", "wall"}},
      {"diag", 0, "", {}},
      {"preview", 1, "THEME", {"output", "sample", "wall"}},
      {"check", 0, "", {"node", "wall"}},
      {"echo", 0, "", {}},
      {"echo-take", 0, "", {}},
      {"web", 1, "DIR", {"wall", "theme", "follow", "sample"}},
      {"block", 0, "", {"author", "source", "address", "caller"}},
      {"unblock", 0, "", {"author", "source", "address", "caller"}},
      {"blocks", 0, "", {}},
      {"init", 1, "DIR", {"user"}},
      {"history", 0, "", {"since", "wall"}},
      {"removed", 0, "", {"wall"}},
      {"restore", 1, "K", {"wall"}},
  };
  return commands;
}

// operands[0] is the command and the rest are its operands. For example, 'remove' alone fails with
// 'remove: K is missing', and 'list x' fails with 'list: unexpected 'x''.
const CommandShape& CheckShape(const Options& options) {
  if (options.operands.empty()) throw UsageError{"no command given"};
  const std::string& command = options.operands[0];
  for (const CommandShape& shape : Commands()) {
    if (command != shape.name) continue;
    size_t given = options.operands.size() - 1;
    if (given < shape.operands) {
      throw UsageError{command + ": " + shape.operandName + " is missing"};
    }
    if (given > shape.operands) {
      // operands[shape.operands + 1] is the first surplus operand, since index 0 holds the
      // command.
      throw UsageError{command + ": unexpected '" + options.operands[shape.operands + 1] + "'"};
    }
    // --dir and --help fit every command. Any other option outside the row's allowed set is
    // refused, such as --ansi with remove.
    for (const std::string& name : options.given) {
      if (name != "dir" && name != "help" && shape.allowed.count(name) == 0) {
        throw UsageError{"option --" + name + " does not apply to " + command};
      }
    }
    return shape;
  }
  throw UsageError{"unknown command '" + command + "'"};
}

// The wall file must exist: a wall the door has not created yet has nothing to list or change.
void RequireWallFile(const WallStore& store) {
  // Only existence matters here. stat follows links, so a link to an existing wall passes.
  struct stat info {};
  const std::string& name = store.FileName();
  if (::stat(store.Path(name).c_str(), &info) != 0) {
    // A missing file gets a message of its own. Any other stat error, such as a denied permission,
    // is reported with strerror.
    if (errno == ENOENT) {
      throw DoorFailure("no wall file " + name +
                        " in this folder (the door creates it for its first caller)");
    }
    throw DoorFailure(name + ": " + std::strerror(errno));
  }
}

int List(WallStore& store, const Options& options, std::ostream& out) {
  RequireWallFile(store);
  WallEntries entries = store.Load();
  // sources starts as kWallEntries empty strings, which is what ListEntries receives when
  // EntrySources throws.
  std::array<std::string, kWallEntries> sources;
  try {
    sources = store.EntrySources(entries);
  } catch (const DoorFailure&) {
    // A broken echo set-up is for `check` to report; the entries are listed without sources.
  }
  out << ListEntries(entries, options.ansi, sources);
  return kExitOk;
}

int Remove(WallStore& store, Clock& clock, const std::string& operand, std::ostream& out) {
  // K counts as list numbers it, from 1 to kWallEntries. Anything else is wrong usage, found
  // before the wall file is even looked at.
  std::optional<int> k = WholeNumber(operand, 1, static_cast<int>(kWallEntries));
  if (!k) throw UsageError{"remove: K must be an entry number from 1 to 10, not '" + operand + "'"};
  RequireWallFile(store);
  RemovedEntry removed = store.Remove(*k);
  std::string what =
      "removed entry " + std::to_string(*k) + " " + QuotedEntry(removed.sig, removed.text);
  if (!removed.otherParts.empty()) {
    // A network message wrapped over several entries goes whole.
    what += removed.otherParts.size() == 1 ? " with entry " : " with entries ";
    for (size_t p = 0; p < removed.otherParts.size(); ++p) {
      const RemovedEntry::Part& part = removed.otherParts[p];
      // The separators form an English list: nothing before the first part, ' and ' before the
      // last, and ', ' in between. Parts 4, 5 and 6 give '4 ..., 5 ... and 6 ...'.
      what += (p == 0                               ? ""
               : p + 1 == removed.otherParts.size() ? " and "
                                                    : ", ") +
              std::to_string(part.entry) + " " + QuotedEntry(part.sig, part.text);
    }
    what += ", the rest of the same network message";
  }
  // A non-empty msgid marks a network line, and the message says it will not be taken again.
  if (!removed.msgid.empty()) {
    what += ", a network line (MSGID " + Cp437ToUtf8(removed.msgid) + ") never taken again";
  }
  // One line coming back uses the singular wording. back together with alsoBack lists every
  // returned line in the plural. With no back, nothing is said about returns.
  if (removed.back && removed.alsoBack.empty()) {
    what += "; " + QuotedEntry(removed.back->sig, removed.back->text) +
            ", the line that scrolled off last, is back at the top";
  } else if (removed.back) {
    what += "; " + QuotedEntry(removed.back->sig, removed.back->text);
    for (const HistoryLine& line : removed.alsoBack) {
      what += ", " + QuotedEntry(line.sig, line.text);
    }
    what += ", the lines that scrolled off last, are back at the top";
  }
  // The wall has already changed by now. The admin log is written before anything is printed, so
  // if LogAdminAction throws, the user sees the failure instead of the success line.
  LogAdminAction(clock, store.FileName() + ": " + what);
  out << store.FileName() << ": " << what << "\n";
  return kExitOk;
}

int Clear(WallStore& store, Clock& clock, std::ostream& out) {
  RequireWallFile(store);
  // The count covers only entries that were not blank, so clearing a wall that is already empty
  // reports 0.
  int cleared = store.Clear();
  std::string what = "cleared (" + std::to_string(cleared) + " entries were not blank)";
  LogAdminAction(clock, store.FileName() + ": " + what);
  out << store.FileName() << ": " << what << "\n";
  return kExitOk;
}

// --since as year * 10000 + month * 100 + day.
std::optional<int> SinceDay(const Options& options) {
  // No --since means no filter. operands[0] exists here because CheckShape has already required a
  // command.
  if (!options.since) return std::nullopt;
  // As one integer, days compare in calendar order with a plain <, which is how Log filters by
  // DateKey.
  std::optional<int> since = ParseDate(*options.since);
  if (!since) {
    throw UsageError{options.operands[0] + ": invalid date '" + *options.since +
                     "' (YYYY-MM-DD or MM-DD-YYYY)"};
  }
  return since;
}

int Restore(WallStore& store, Clock& clock, const std::string& operand, std::ostream& out) {
  // The upper bound is kHistoryLimit, not the ten wall entries, because K numbers the list that
  // removed shows.
  std::optional<int> k = WholeNumber(operand, 1, static_cast<int>(kHistoryLimit));
  if (!k) {
    throw UsageError{"restore: K must be a number from the list removed shows, not '" + operand +
                     "'"};
  }
  RequireWallFile(store);
  // RestoreLine does the work and writes to out; this function only checks K and the wall file.
  RestoreLine(store, clock, *k, out);
  return kExitOk;
}

int Log(const Options& options, std::ostream& out) {
  std::optional<int> since = SinceDay(options);
  // At most kPostingsLogCap bytes of the postings log are read. Unlike the wall commands, log
  // needs no wall file.
  std::string content = ReadBoundedFile("QUILLTAG.LOG", kPostingsLogCap);
  for (const Posting& posting : ReadPostings(content)) {
    if (since && posting.DateKey() < *since) continue;
    // Without --wall, the postings of every wall are shown; the wall 0 default of the other
    // commands does not apply here.
    if (options.wall && posting.wall != *options.wall) continue;
    out << PostingLine(posting) << "\n";
  }
  return kExitOk;
}

int Diag(std::ostream& out) {
  std::string content;
  // A false return leaves the reason in errno, which the checks below read right away.
  if (!ReadDiagnosticLog(kDiagnosticLogName, content, kDiagnosticLogCap)) {
    // A missing log is not a failure: the command prints a note and exits with status 0.
    if (errno == ENOENT) {
      out << "no " << kDiagnosticLogName << " in this folder: nothing has gone wrong yet\n";
      return kExitOk;
    }
    // ReadDiagnosticLog reports a path that is not a regular file as EINVAL.
    if (errno == EINVAL) {
      throw DoorFailure(std::string(kDiagnosticLogName) + ": not a regular file");
    }
    throw DoorFailure(std::string(kDiagnosticLogName) + ": " + std::strerror(errno));
  }
  // Each line as the door's screen would show its bytes: no byte of the file reaches the
  // terminal as a control.
  size_t start = 0;
  // Splits the text on newlines and prints each line with one. A final line without a newline
  // still prints, and a trailing newline adds no empty line, so 'a\nb' and 'a\nb\n' both print a
  // and b.
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    out << Cp437ToUtf8(std::string_view(content).substr(start, end - start)) << "\n";
    start = end + 1;
  }
  return kExitOk;
}

int Preview(Clock& clock, const Options& options, const std::string& theme, std::ostream& out) {
  // The wall number defaults to 0. With --sample, PreviewEntries gives the sample entries instead
  // of the wall's.
  ToolWall wall(clock, options.wall.value_or(0));
  DrawnPreview door = DrawPreview(theme, PreviewEntries(wall.store, options.sample));
  // Without -o, the screen is converted for this terminal. With -o, the caller's bytes are
  // rendered as a PNG.
  if (!options.output) {
    out << ScreenForTerminal(door.screen);
    return kExitOk;
  }
  std::string png = RenderPng(door.callerBytes);
  // '-' sends the raw PNG bytes to out with no text after them, and flushes so they reach standard
  // output before the exit.
  if (*options.output == "-") {
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.flush();
    return kExitOk;
  }
  // A device or a pipe takes the picture as it comes: nothing follows it on standard output.
  if (WritePicture(*options.output, png)) out << "wrote " << *options.output << "\n";
  return kExitOk;
}

int Block(Clock& clock, const Options& options, bool add, std::ostream& out) {
  // --caller is refused together with the network options. The check goes through given, so even
  // an empty --author counts.
  if (options.caller) {
    if (options.given.count("author") || options.given.count("source") ||
        options.given.count("address")) {
      throw UsageError{options.operands[0] +
                       ": --caller names a caller of this board, alone (no --author, --source "
                       "or --address)"};
    }
    // The name is converted to code page 437 and reduced to the form it would be kept in, so a
    // name of blanks only is wrong usage rather than a block of nothing.
    if (KeptCallerName(Utf8ToCp437(*options.caller)).empty()) {
      throw UsageError{options.operands[0] + ": an empty name blocks nothing"};
    }
    // A false return from BlockCaller gives exit status 1.
    return BlockCaller(clock, *options.caller, add, out) ? kExitOk : kExitFailed;
  }
  std::string problem;
  // On failure BlockFromRequest leaves the reason in problem, which becomes the usage message.
  std::optional<BlockRule> rule = BlockFromRequest(options.block, problem);
  if (!rule) throw UsageError{options.operands[0] + ": " + problem};
  // Blocking an existing rule still counts as done unless the list was full. Unblocking a rule
  // that is not there gives status 1.
  bool done = add ? AddBlock(clock, *rule, out) : RemoveBlock(clock, *rule, out);
  return done ? kExitOk : kExitFailed;
}

int Check(Clock& clock, const Options& options, std::ostream& out) {
  // Node and wall default to 0.
  CheckReport report = CheckDoorFolder(clock, options.node.value_or(0), options.wall.value_or(0));
  for (const std::string& finding : report.findings) out << finding << "\n";
  // The findings always print. The status is 1 as soon as the report holds any problem.
  if (report.problems.empty()) {
    out << "No problems found.\n";
    return kExitOk;
  }
  out << "Problems:\n";
  for (const std::string& problem : report.problems) out << "- " << problem << "\n";
  return kExitFailed;
}

}  // namespace

// The order of steps matters. Help and version answer before any command is required. The
// command's shape is checked before any file is touched. Paths given relative to where the tool
// started are resolved before the chdir into --dir. The owner switch comes after the chdir, so it
// judges the door folder.
int RunAdmin(const std::vector<std::string>& args, Clock& clock, std::ostream& out,
             std::ostream& err, FollowPlatform* follow, OwnerSwitch (*becomeOwner)()) {
  try {
    Options options = ParseOptions(args);
    // Help and version are answered even when no command is given, since CheckShape comes after
    // them.
    if (options.help) {
      out << kHelp;
      return kExitOk;
    }
    if (options.version) {
      out << "quilltag-admin (QuillTag) " << kVersion << "\n" << kLicenceNotice;
      return kExitOk;
    }
    const CommandShape& shape = CheckShape(options);
    // A picture's path is the caller's, not the door folder's.
    if (options.output && *options.output != "-") {
      options.output = std::filesystem::absolute(*options.output).string();
    }
    std::string webDir;
    // init returns before the chdir into --dir and before becomeOwner is called, so it neither
    // needs an existing door folder nor switches to its owner.
    if (std::string(shape.name) == "init") {
      // The folder to make is named from where the tool was started, as any path is.
      InitRequest request{std::filesystem::absolute(options.operands[1]).string(), options.user,
                          InstalledDataDir()};
      InitDoorFolder(request, out);
      return kExitOk;
    }
    if (std::string(shape.name) == "web") {
      // The theme name is checked before the door folder is entered, so a bad name is wrong usage
      // with status 2.
      if (options.theme && !UsableThemeName(*options.theme)) {
        throw UsageError{"web: not a theme name: '" + *options.theme + "'"};
      }
      // Resolved against the starting folder before the chdir below. lexically_normal drops '.'
      // and 'dir/..' parts by their text alone, without looking at the disk.
      webDir = std::filesystem::absolute(options.operands[1]).lexically_normal().string();
    }
    // From here on, every relative path, such as QUILLTAG.LOG or the wall file, is opened in this
    // folder.
    if (options.dir && ::chdir(options.dir->c_str()) != 0) {
      throw DoorFailure(*options.dir + ": " + std::strerror(errno));
    }
    // Everything in the folder is its owner's to plant (a hook, a link in place of a wall or a
    // log): root works there only as that owner.
    if (becomeOwner != nullptr) {
      // Called only after the chdir, so the owner is taken from the door folder. A refusal stops
      // the run before any of its files is opened.
      std::optional<std::string> refusal =
          OwnerSwitchRefusal(becomeOwner(), args, std::filesystem::current_path().string());
      if (refusal) throw DoorFailure(*refusal);
    }
    std::string command = shape.name;
    // check and web return before a ToolWall is made. Every command after this point gets one for
    // its wall, wall 0 by default.
    if (command == "check") return Check(clock, options, out);
    if (command == "web") {
      WebRequest request{webDir, options.wall.value_or(0), options.theme.value_or(""),
                         options.follow, options.sample};
      return RunWeb(clock, request, follow, out, err);
    }
    ToolWall wall(clock, options.wall.value_or(0));
    if (command == "list") return List(wall.store, options, out);
    if (command == "remove") return Remove(wall.store, clock, options.operands[1], out);
    if (command == "clear") return Clear(wall.store, clock, out);
    if (command == "history") {
      RequireWallFile(wall.store);
      ShowHistoryLines(wall.store, SinceDay(options), out);
      return kExitOk;
    }
    if (command == "removed") {
      RequireWallFile(wall.store);
      ShowRemovedLines(wall.store, out);
      return kExitOk;
    }
    if (command == "restore") return Restore(wall.store, clock, options.operands[1], out);
    if (command == "log") return Log(options, out);
    if (command == "diag") return Diag(out);
    if (command == "echo") {
      ShowEchoArea(out);
      return kExitOk;
    }
    if (command == "block" || command == "unblock") {
      return Block(clock, options, command == "block", out);
    }
    if (command == "blocks") {
      ShowBlocks(out);
      return kExitOk;
    }
    if (command == "echo-take") {
      TakeEchoArea(clock, out);
      return kExitOk;
    }
    // CheckShape admits only names in the command table, and preview is the only one left once
    // every other name has returned above.
    return Preview(clock, options, options.operands[1], out);
  } catch (const UsageError& e) {
    // Wrong usage: the message and a pointer to --help go to err, with exit status 2.
    err << kProgram << ": " << e.message << "\n"
        << "Try '" << kProgram << " --help' for more information.\n";
    return kExitBadUsage;
  } catch (const std::exception& e) {
    // The failure's text goes through CleanLogText before it reaches the terminal.
    err << kProgram << ": " << CleanLogText(e.what()) << "\n";
    return kExitFailed;
  } catch (const SessionEnd&) {
    // A SessionEnd that reaches this point is reported as an early end of the door's drawing, with
    // exit status 1.
    err << kProgram << ": the door's drawing ended early\n";
    return kExitFailed;
  }
}

}  // namespace quilltag::admin

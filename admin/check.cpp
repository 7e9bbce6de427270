#include "admin/check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "admin/tool_wall.h"
#include "doorinfo/bbsdev_drop.h"
#include "doorinfo/door_info.h"
#include "doorinfo/field_locator.h"
#include "doorinfo/line_file.h"
#include "doorinfo/link_settings.h"
#include "platform/bounded_file.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/numeric.h"
#include "platform/serial_kit.h"
#include "store/echo/address_clash.h"
#include "store/echo/echo_config.h"
#include "store/echo/moderation_file.h"
#include "store/flood_record.h"
#include "store/history.h"
#include "store/wall_store.h"
#include "wall/theme_catalogue.h"

namespace quilltag::admin {
namespace {

constexpr int kDescriptionLines = 11;
constexpr int16_t kDriverAnswered = 6484;

// The caller's link as the door would open it, without touching any device: it keeps what
// SerialOpen was given and answers as the Linux link does before it opens anything.
class PlannedLink : public LocalSerialKit {
 public:
  void SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t, int16_t, int16_t, int32_t portSpeed,
                  int16_t, int16_t useFossil) override {
    opened = true;
    this->port = port;
    this->portSpeed = portSpeed;
    this->useFossil = useFossil;
    if (port <= 0 || useFossil == 0) return;
    irqOrStatus = useFossil == 1 && FossilRate(portSpeed) == 0 ? 0 : kDriverAnswered;
  }

  bool opened = false;
  int16_t port = 0;
  int32_t portSpeed = 0;
  int16_t useFossil = 0;
};

// The user the door runs as. check tests access for the user running it; run by root it tests
// for the folder's owner instead, the user install.sh --user hands the folder to.
struct DoorUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::vector<gid_t> groups;  // every group of the user, for a user other than the caller
  bool isCaller = true;       // the user running check
};

std::string UserName(uid_t uid) {
  if (passwd* entry = ::getpwuid(uid)) return entry->pw_name;
  return "user " + std::to_string(uid);
}

DoorUser FindDoorUser() {
  DoorUser user;
  user.uid = ::geteuid();
  user.gid = ::getegid();
  struct stat folder {};
  if (user.uid == 0 && ::stat(".", &folder) == 0) {
    user.uid = folder.st_uid;
    user.gid = folder.st_gid;
    user.isCaller = false;
  }
  user.name = UserName(user.uid);
  if (!user.isCaller) {
    user.groups.push_back(user.gid);
    if (passwd* entry = ::getpwuid(user.uid)) {
      int count = 64;
      std::vector<gid_t> groups(static_cast<size_t>(count));
      if (::getgrouplist(entry->pw_name, user.gid, groups.data(), &count) >= 0) {
        groups.resize(static_cast<size_t>(count));
        user.groups = groups;
      }
    }
  }
  return user;
}

// Whether the door's user has the access (access()'s R_OK, W_OK, X_OK) to the path.
bool MayAccess(const DoorUser& user, const std::string& path, int access) {
  if (user.isCaller) return ::access(path.c_str(), access) == 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if (user.uid == 0) return true;
  mode_t wanted = ((access & R_OK) ? S_IROTH : 0) | ((access & W_OK) ? S_IWOTH : 0) |
                  ((access & X_OK) ? S_IXOTH : 0);
  bool inGroup =
      std::find(user.groups.begin(), user.groups.end(), info.st_gid) != user.groups.end();
  int shift = info.st_uid == user.uid ? 6 : inGroup ? 3 : 0;
  return ((info.st_mode >> shift) & wanted) == wanted;
}

// Whether the door's user may write the file; for a folder, create and rename files in it.
bool MayWrite(const DoorUser& user, const std::string& path, bool folder) {
  return MayAccess(user, path, folder ? (W_OK | X_OK) : W_OK);
}

// Messages read for the address check: enough to see another board's recent postings.
constexpr size_t kClashMessages = 200;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Text from the door's files as the door reads it, code page 437: every byte shown as its glyph,
// so no control byte or escape sequence reaches the sysop's terminal.
std::string Shown(std::string_view text) {
  return Cp437ToUtf8(text);
}

std::string Quoted(std::string_view text) {
  return "\"" + Shown(text) + "\"";
}

std::string DescriptionName(int node) {
  return node == 0 ? "LINKTO.BBS" : "LINKTO." + std::to_string(node);
}

// The path in BBSDEV_DRP, as the BBS would set it for the door (a sysop runs check with it set).
std::optional<std::string> BbsDevPathFromEnvironment() {
  const char* path = std::getenv(kBbsDevVariable);
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::string(path);
}

std::string StopsWith(const std::string& errContext) {
  return "the door would stop with \"Possible: " + Shown(errContext) + "\"";
}

class FolderCheck {
 public:
  FolderCheck(Clock& clock, int node, int wall) : clock_(clock), node_(node) {
    options_.NodeNumber = static_cast<int16_t>(node);
    options_.WallNumber = static_cast<int16_t>(wall);
    options_.WallFileName = "Wall." + std::to_string(wall);
    user_ = FindDoorUser();
  }

  CheckReport Run() {
    std::string where = std::filesystem::current_path().string();
    Finding("door folder " + where + ", node " + std::to_string(node_) + ": " +
            DescriptionName(node_) + ", " + options_.WallFileName);
    CheckDoorInfo();
    CheckThemes();
    CheckWall();
    CheckWriteAccess(where);
    CheckEchomail();
    return report_;
  }

 private:
  void Finding(std::string text) { report_.findings.push_back(std::move(text)); }
  void Problem(std::string text) { report_.problems.push_back(std::move(text)); }

  // The description's lines, as many as there are (at most eleven); nothing when it cannot be
  // opened.
  std::optional<std::vector<std::string>> DescriptionLines() {
    std::vector<std::string> lines;
    try {
      LineFile description(DescriptionName(node_));
      while (lines.size() < kDescriptionLines) lines.push_back(description.ReadLine());
    } catch (const DoorFailure&) {
      if (lines.empty() && !Exists(DescriptionName(node_))) return std::nullopt;
    }
    return lines;
  }

  void CheckDoorInfo() {
    std::string name = DescriptionName(node_);
    std::optional<std::vector<std::string>> lines = DescriptionLines();
    // BBSDEV.DRP, when the door would read it: named by the description, or from the
    // environment when there is none.
    std::optional<std::string> bbsDev;
    if (lines && !lines->empty() && NamesBbsDevDrop((*lines)[0])) bbsDev = (*lines)[0];
    if (!lines) bbsDev = BbsDevPathFromEnvironment();
    if (!lines && !bbsDev) {
      Problem("no " + name + " in this folder: copy the sample that fits the BBS from examples/ " +
              "(see examples/README.md) as " + name + " and set its line 1 to the drop file's " +
              "path (a BBS that writes BBSDEV.DRP names it in BBSDEV_DRP instead: run check " +
              "with BBSDEV_DRP set to a copy of one); " + StopsWith("Unknown"));
      return;
    }
    if (!lines) {
      Finding("no " + name + " in this folder: the door reads the BBSDEV.DRP that BBSDEV_DRP " +
              "names, " + Shown(*bbsDev));
    }
    LinkOpened opened = LinkOpened::kYes;
    try {
      opened = ReadDoorInfo(DoorInfoTarget{options_, caller_, errContext_, clock_, link_});
    } catch (const DoorFailure& failure) {
      if (bbsDev) {
        ExplainBbsDevFailure(*bbsDev, errContext_, Shown(failure.what()));
      } else {
        ExplainFailure(*lines, errContext_, Shown(failure.what()));
      }
      return;
    }
    if (opened == LinkOpened::kNoFossilDriver) {
      Problem("the link could not be opened as a FOSSIL port (line 11 = 1) at " +
              std::to_string(link_.portSpeed) + " bit/s from the drop file: the door would " +
              "print \"SYSOP: Fossil was not initialized correctly.\" and end at once");
      return;
    }
    std::string dropPath = bbsDev ? *bbsDev : (*lines)[0];
    Finding("drop file " + Shown(dropPath) + ": caller " + Quoted(caller_.UserName) + ", " +
            std::to_string(caller_.MinutesLeft) + " minutes and " +
            std::to_string(caller_.SecondsLeft) + " seconds, " +
            (caller_.AnsiState > 0 ? std::string("ANSI") : "no ANSI value: the caller is asked"));
    if (bbsDev) {
      CheckBbsDevValues(*bbsDev);
      CheckBbsDevLink();
      return;
    }
    CheckTimeUnit((*lines)[3]);
    CheckLink(*lines);
  }

  // Line 4 of the description: a locator, then "seconds" when the drop file gives seconds.
  void CheckTimeUnit(const std::string& timeLine) {
    std::string unit = timeLine.size() > 9 ? TrimBlanks(timeLine.substr(9)) : std::string();
    if (unit.empty() || !ParseFieldLocator(timeLine).Given()) return;
    if (UpperCase(unit) == "SECONDS") {
      Finding("time: the drop file's value is read as seconds (line 4 of " +
              DescriptionName(node_) + ")");
      return;
    }
    Problem(DescriptionName(node_) + " line 4 has " + Quoted(unit) + " after its locator: the " +
            "door reads the value as minutes; write \"seconds\" there when the drop file gives " +
            "seconds (WWIV's DOOR32.SYS line 9, CHAIN.TXT)");
  }

  void ExplainBbsDevFailure(const std::string& path, const std::string& errContext,
                            const std::string& detail) {
    std::string stops = StopsWith(errContext) + " (" + detail + ")";
    if (errContext.rfind("Where's ", 0) == 0) {
      DropFileMissing(path, stops);
    } else {
      Problem("BBSDEV.DRP " + Shown(path) + " cannot be used: " + stops);
    }
  }

  // What else BBSDEV.DRP says that the door does not act on, and what in it may hurt.
  void CheckBbsDevValues(const std::string& path) {
    BbsDevDrop drop;
    try {
      drop = ParseBbsDevDrop(ReadBoundedFile(path, kTextFileCap), clock_.EpochSeconds());
    } catch (const DoorFailure&) {
      return;  // changed since the door information was read
    }
    std::string charset = "character set " + Quoted(drop.charset);
    if (drop.utf8) {
      Finding("BBSDEV.DRP: " + charset + ": /U is on by itself");
    } else if (IsCodePage437(drop.charset)) {
      Finding("BBSDEV.DRP: " + charset + ": code page 437, as the door writes" +
              (options_.Utf8Caller != 0 ? " (but /U is given)" : ""));
    } else {
      Problem("BBSDEV.DRP: " + charset + ": the door writes only code page 437, or UTF-8 with " +
              "/U; the caller's terminal would show the wall's lines and boxes wrongly: set the " +
              "door's character set in the BBS to UTF-8 or CP437");
    }
    Finding("BBSDEV.DRP: language " + Quoted(drop.language) +
            (drop.languageWellFormed ? "" : " (no BCP 47 tag)") + ", the door speaks English; " +
            "screen " + (drop.width > 0 ? std::to_string(drop.width) : "?") + "x" +
            (drop.height > 0 ? std::to_string(drop.height) : "?") + ", node " + Quoted(drop.node));
    if ((drop.width > 0 && drop.width < 80) || (drop.height > 0 && drop.height < 24)) {
      Problem("BBSDEV.DRP: the caller's screen is " + std::to_string(drop.width) + "x" +
              std::to_string(drop.height) + ": the wall is drawn for 80 columns and 24 lines " +
              "and would wrap and scroll");
    }
  }

  static bool IsCodePage437(const std::string& charset) {
    std::string upper = UpperCase(charset);
    return upper == "IBM437" || upper == "CP437" || upper == "437" || upper == "CSPC8CODEPAGE437";
  }

  void CheckBbsDevLink() {
    int port = link_.port;
    switch (link_.useFossil) {
      case 3:
        Finding("link: the caller on standard input and output (BBSDEV.DRP: stdio)");
        return;
      case 2:
      case 4:
        CheckSocket("socket handle " + std::to_string(port) + " (BBSDEV.DRP line 3)", port,
                    link_.useFossil);
        return;
      default:
        Finding("link: a local session, the sysop at the console (BBSDEV.DRP: local)");
    }
  }

  // A socket handle on link 2 (telnet) or 4 (plain bytes).
  void CheckSocket(const std::string& where, int port, int mode) {
    if (port <= 2) {
      Problem(where + " with line 11 = " + std::to_string(mode) + " would be the door's own " +
              "standard input, output or error, not the caller's socket: point line 3 at the " +
              "socket handle (DOOR32.SYS line 2), or use line 11 = 3 for a door on standard " +
              "input and output");
      return;
    }
    if (mode == 4) {
      Finding("link: the socket handle " + std::to_string(port) + " the BBS passes, plain bytes " +
              "(line 11 = 4: the BBS speaks telnet to the caller itself); the BBS must start " +
              "the door with that handle open");
      return;
    }
    Finding("link: the telnet socket handle " + std::to_string(port) +
            " the BBS passes (line 11 = 2); the BBS must start the door with that handle " +
            "open. A BBS whose socket carries no telnet (Synchronet's native socket doors) " +
            "needs line 11 = 4");
  }

  // The port value as written in the drop file, before the door makes anything of it.
  std::optional<int> RawDropValue(const std::string& path, const FieldLocator& field) {
    try {
      LineFile drop(path);
      return ToInt16(NumericValue(CutValue(drop.ReadLines(field.line), field)));
    } catch (const DoorFailure&) {
      return std::nullopt;
    }
  }

  void ExplainFailure(const std::vector<std::string>& lines, const std::string& errContext,
                      const std::string& detail) {
    std::string name = DescriptionName(node_);
    std::string stops = StopsWith(errContext) + " (" + detail + ")";
    if (errContext == "Unknown") {
      Problem("cannot read " + name + ": " + detail);
    } else if (errContext == "Not all 10 lines in LINKTO") {
      Problem(name + " has " + std::to_string(lines.size()) +
              " lines; the door needs eleven: " + stops);
    } else if (errContext == "LINKTO L:" && lines.size() > 4 && lines[4].size() < 9) {
      Problem(name + " line 5 " + Quoted(lines[4]) + " is " + std::to_string(lines[4].size()) +
              " characters long; it needs at least 9: a blank after the third number, then the " +
              "values that mean ANSI (" + Quoted("00 00 00 ") + " when the caller is asked): " +
              StopsWith(errContext) + " and the caller is cut off");
    } else if (errContext.rfind("Where's ", 0) == 0) {
      DropFileMissing(lines[0], stops);
    } else if (errContext.rfind("ErrPars ", 0) == 0 &&
               detail.find(" is below 0") != std::string::npos) {
      // The door's own reason already names the port and the link mode to use.
      Problem(detail + ": " + StopsWith(errContext) + ". A BBS that writes -1 as the handle " +
              "runs the door on standard input and output, as in examples/door32-stdio");
    } else if (errContext.rfind("ErrPars ", 0) == 0) {
      Problem("drop file " + Shown(lines[0]) + " does not fit " + name +
              "'s locators (lines 2-6: line, column, length): " + stops);
    } else {
      Problem(name + ": " + stops);
    }
  }

  // The BBS writes the drop file for each caller: when it is not there, only what depends on
  // it goes unchecked.
  void DropFileMissing(const std::string& path, const std::string& stops) {
    if (path.empty()) {
      Problem(DescriptionName(node_) + " line 1 is empty: it names the drop file; " + stops);
      return;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
      Finding("drop file " + Shown(path) +
              " is not there now (the BBS writes it for each caller): the " +
              "caller's values and the link were not checked");
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      Problem("drop file " + Shown(path) + " is a folder: " + stops);
    } else {
      Problem("drop file " + Shown(path) + " cannot be read by " + user_.name + ": " + stops);
    }
  }

  std::string DeviceFor(int port) {
    const char* named = std::getenv("QUILLTAG_DEVICE");
    if (named != nullptr && *named != '\0') return named;
    return "/dev/ttyS" + std::to_string(port - 1);
  }

  void CheckLink(const std::vector<std::string>& lines) {
    dropPath_ = lines[0];
    int port = link_.port;
    int mode = link_.useFossil;
    FieldLocator portField = ParseFieldLocator(lines[2]);
    std::string where =
        "port " + std::to_string(port) + " (drop file line " + std::to_string(portField.line) + ")";
    if (port == 0) {
      Finding("link: " + where + ": a local session, the sysop at the console");
      return;
    }
    switch (mode) {
      case 2:
      case 4:
        CheckSocket(where, port, mode);
        return;
      case 3: {
        // The door serves the caller there whatever port the drop file gives.
        std::optional<int> written = RawDropValue(dropPath_, portField);
        Finding("link: the caller on standard input and output (line 11 = 3, whatever the " +
                std::string("port); the BBS wrote ") +
                (written ? std::to_string(*written) : std::string("no number")) +
                " there (drop file line " + std::to_string(portField.line) + ")");
        return;
      }
      default:
        CheckSerialDevice(where, port, mode);
    }
  }

  void CheckSerialDevice(const std::string& where, int port, int mode) {
    std::string device = DeviceFor(port);
    std::string kind = "line 11 = " + std::to_string(mode) + " drives a serial device";
    if (!Exists(device)) {
      std::string hint =
          UpperCase(dropPath_).find("DOOR32") != std::string::npos
              ? "DOOR32.SYS gives a socket handle there (line 11 = 2, examples/door32-telnet), or "
                "-1 for a door on standard input and output (line 11 = 3, examples/door32-stdio)"
              : "a dial-up line needs that device (QUILLTAG_DEVICE names another); a BBS that "
                "runs the door on standard input and output needs line 11 = 3";
      Problem(where + ": " + kind + ", and " + device + " does not exist: " + hint);
      return;
    }
    bool reachable = MayAccess(user_, device, R_OK | W_OK);
    if (!reachable) {
      Problem(where + ": " + user_.name + " may not open " + device + " for reading and " +
              "writing (the serial devices' group is usually dialout)");
      return;
    }
    std::string speed = link_.portSpeed == 0 ? std::string("its speed left as it is")
                                             : std::to_string(link_.portSpeed) + " bit/s";
    Finding("link: serial device " + device + " (" + kind + "), " + speed);
  }

  void CheckThemes() {
    std::optional<std::vector<CatalogueTheme>> catalogue = ReadCatalogue();
    std::vector<CatalogueTheme> themes;
    if (catalogue) {
      themes = *catalogue;
    } else if (Exists("QTW.DAT")) {
      Problem("QTW.DAT cannot be read by this tool: " + std::string(std::strerror(errno)));
      return;
    } else {
      Finding("QTW.DAT is missing: the door writes the default catalogue at its first start");
      themes = ParseCatalogue(DefaultCatalogue());
    }
    std::string listed;
    for (const CatalogueTheme& theme : themes) {
      std::string label = "theme " + std::to_string(theme.number) + " " + Quoted(theme.name);
      if (!theme.usable) {
        Problem("QTW.DAT: " + label + " cannot be a file name: the door shows QUILLTAG instead");
        continue;
      }
      listed +=
          (listed.empty() ? "" : ", ") + std::to_string(theme.number) + " " + Shown(theme.name);
      CheckThemeFiles(label, theme.name);
    }
    // Every theme that cannot be used falls back to this one.
    if (!ReadableFile("QUILLTAG.ANS")) {
      Problem("QUILLTAG.ANS is missing: the door falls back to QUILLTAG when a theme cannot be " +
              std::string("used, and a caller given it would be cut off"));
    }
    Finding("themes in the catalogue: " + (listed.empty() ? std::string("none") : listed));
  }

  static bool ReadableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
  }

  void CheckThemeFiles(const std::string& label, const std::string& name) {
    if (!ReadableFile(name + ".ANS")) {
      Problem(label + ": the backdrop " + Shown(name) +
              ".ANS is missing or unreadable: a caller given " +
              "this theme would be cut off (\"Possible: Unknown.\")");
    }
    if (!ReadLayout(name)) {
      Problem(label + ": the layout " + Shown(name) + ".POS is missing or holds fewer than ten " +
              "numbers: the door would show QUILLTAG with the default layout instead");
    }
  }

  void CheckWall() {
    if (!Exists(options_.WallFileName)) {
      Finding(options_.WallFileName +
              " is not there yet: the door creates it for its first caller");
      return;
    }
    WallEntries entries;
    ToolReport report(clock_, options_.WallNumber);
    WallStore store(StoreFolder{}, options_.WallNumber, clock_, report);
    try {
      entries = store.Load();
    } catch (const DoorFailure& failure) {
      Problem(options_.WallFileName + " cannot be read: " + Shown(failure.what()));
      return;
    }
    int used = 0;
    for (size_t k = 0; k < kWallEntries; ++k) {
      if (!IsBlankEntry(entries.sig[k], entries.text[k])) ++used;
    }
    Finding(options_.WallFileName + ": " + std::to_string(used) + " of 10 entries written");
    CheckLinkedWall(store);
  }

  // A wall shared with another folder through a link: its history and flood record are kept
  // beside the file the link leads to; the echomail's files are each folder's own.
  void CheckLinkedWall(const WallStore& store) {
    std::optional<LinkedFile> behind = FileBehindLink(options_.WallFileName);
    if (!behind) return;
    const WallStore::Companions companions = store.WallCompanions();
    const std::string history = companions.folder.In(HistoryFileName(companions.number));
    const std::string flood = companions.folder.In(FloodRecordName(companions.number));
    Finding(options_.WallFileName + " is a link to " + Shown(behind->folder + "/" + behind->name) +
            ": the wall's history and flood record are kept beside it (" + Shown(history) + ", " +
            Shown(flood) + ")");
    const std::pair<std::string, std::string> kept[] = {
        {HistoryFileName(options_.WallNumber), history},
        {FloodRecordName(options_.WallNumber), flood}};
    for (const auto& [own, wallsOwn] : kept) {
      if (Exists(own) && FileBehind(own) != FileBehind(wallsOwn)) {
        Finding(own + " in this folder is not read: the wall's own is beside its file");
      }
    }
    std::optional<EchoConfig> here;
    std::optional<EchoConfig> there;
    try {
      here = ReadEchoConfig(StoreFolder{});
    } catch (const DoorFailure&) {
    }
    try {
      there = ReadEchoConfig(StoreFolder{behind->folder});
    } catch (const DoorFailure&) {
    }
    const bool sharedHere = here && here->wall == options_.WallNumber;
    const bool sharedThere = there && there->wall == companions.number;
    if (sharedHere || sharedThere) {
      Problem(options_.WallFileName + " is a link to another folder's wall, and " +
              (sharedHere ? std::string("this folder's ") + kEchoConfigName
                          : kEchoConfigName + std::string(" in ") + Shown(behind->folder)) +
              " shares it over echomail: the echomail's files are each folder's own, so postings "
              "made through the other folder leave for no board and stand out of the network's "
              "order; give a wall shared over echomail one door folder (several nodes may use it)");
    }
  }

  void CheckWriteAccess(const std::string& where) {
    std::string who = user_.name + (user_.isCaller ? "" : " (the folder's owner)");
    if (!user_.isCaller && user_.uid == 0) {
      Problem("the folder " + where + " belongs to root: a BBS that runs its doors as its own " +
              "user cannot post here (the caller's line is lost behind \"Possible: Unknown.\"). " +
              "Install with scripts/install.sh --user USER, or run this check as the BBS's user");
      return;
    }
    bool writable = MayWrite(user_, ".", true);
    if (!writable) {
      Problem(who + " cannot create files in " + where + ": a posting replaces the wall file " +
              "through a temporary file beside it, so every caller's line would be lost; " +
              "install with scripts/install.sh --user " + user_.name + " or make the folder " +
              "writable for that user");
    }
    for (const std::string& file : {options_.WallFileName, std::string("QUILLTAG.LOG")}) {
      if (Exists(file) && !MayWrite(user_, file, false)) {
        Problem(who + " cannot write " + file + ": postings would be lost");
        writable = false;
      }
    }
    if (writable) Finding("the door's user " + who + " may write the folder");
  }

  // QTECHO.CFG, read by the door's own code, and the echo area it names.
  void CheckEchomail() {
    std::optional<EchoConfigReading> reading = LookAtEchoConfig(StoreFolder{});
    if (!reading) return;
    if (reading->byteOrderMark) {
      Finding(std::string(kEchoConfigName) + " starts with a UTF-8 byte-order mark (some editors " +
              "write one): the door skips it");
    }
    for (const std::string& problem : reading->problems) {
      Problem(Shown(problem) + ": the wall is not shared until this is mended");
    }
    CheckModeration();
    const EchoConfig& config = reading->config;
    if (config.area.empty()) return;
    if (!CheckArea(config.area)) return;
    if (!reading->problems.empty()) return;
    CheckAddressClash(config);
    Finding("echomail: Wall." + std::to_string(config.wall) + " is shared through " +
            Shown(config.area) + " as " + FtnAddressText(config.address) + ", origin " +
            Quoted(config.origin) + ", at most " + std::to_string(config.dailyCap) +
            " lines a day from one board");
  }

  // QTBLOCK.CFG, read by the door's own code: each line it cannot read is named, since one such
  // line stops the taking of the network's lines.
  void CheckModeration() {
    constexpr size_t kLinesShown = 10;
    std::optional<ModerationReading> reading = LookAtModeration(StoreFolder{});
    if (!reading) return;
    const std::string stops = ": the door takes no line from the network until this is mended";
    if (!reading->fileProblem.empty()) {
      Problem(Shown(reading->fileProblem) + stops);
      return;
    }
    for (size_t k = 0; k < reading->unreadable.size() && k < kLinesShown; ++k) {
      Problem(std::string(kModerationName) + " " + Shown(reading->unreadable[k]) + stops);
    }
    if (reading->unreadable.size() > kLinesShown) {
      Problem(std::string(kModerationName) + ": " +
              std::to_string(reading->unreadable.size() - kLinesShown) +
              " more lines that cannot be read" + stops);
    }
    if (!reading->unreadable.empty()) return;
    Finding(std::string(kModerationName) + ": " +
            std::to_string(reading->moderation.Blocks().size()) + " blocks, " +
            std::to_string(reading->moderation.Removed().size()) +
            " removed network lines remembered");
  }

  // False when the area cannot be used.
  bool CheckArea(const std::string& area) {
    const std::string named = "the echo area " + Shown(area) + " (AREA in " + kEchoConfigName + ")";
    struct stat info {};
    if (::stat(area.c_str(), &info) != 0) {
      if (errno == ENOENT) {
        Problem(named + " does not exist: correct AREA, or create the folder the tosser " +
                "writes the echo's messages into and give it to " + user_.name);
      } else {
        Problem(named + " cannot be looked at: " + std::strerror(errno));
      }
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      Problem(named + " is not a folder: AREA names the folder of the echo's *.msg files");
      return false;
    }
    if (!MayAccess(user_, area, R_OK | W_OK | X_OK)) {
      Problem(named + " belongs to " + UserName(info.st_uid) + " and cannot be read and " +
              "written by " + user_.name + ": the door can neither take the network's lines " +
              "nor export its postings; run the tosser as " + user_.name + " and give the " +
              "folder to that user (chown -R " + user_.name + " " + Shown(area) + ")");
      return false;
    }
    return true;
  }

  void CheckAddressClash(const EchoConfig& config) {
    AddressClash clash;
    try {
      clash = FindAddressClash(config, kClashMessages);
    } catch (const DoorFailure& failure) {
      Problem("the echo area cannot be read: " + Shown(failure.what()));
      return;
    }
    if (clash.foreign == 0) return;
    const std::string address = FtnAddressText(config.address);
    Problem(std::to_string(clash.foreign) + " of the area's newest " +
            std::to_string(clash.looked) + " messages carry this board's ADDRESS " + address +
            " but name another board, " + Quoted(clash.otherName) + ", on their origin line " +
            "(this board's ORIGIN is " + Quoted(config.origin) + "): " + address + " is " +
            "probably that board's address, and the door skips its messages as this board's own");
  }

  Clock& clock_;
  PlannedLink link_;
  SessionOptions options_;
  CallerValues caller_;
  std::string errContext_;
  int node_;
  std::string dropPath_;
  DoorUser user_;
  CheckReport report_;
};

}  // namespace

CheckReport CheckDoorFolder(Clock& clock, int node, int wall) {
  return FolderCheck(clock, node, wall).Run();
}

}  // namespace quilltag::admin

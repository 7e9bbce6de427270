#include "doorinfo/door_info.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "doorinfo/bbsdev_drop.h"
#include "doorinfo/caller_name.h"
#include "doorinfo/control_bytes.h"
#include "doorinfo/field_locator.h"
#include "doorinfo/line_file.h"
#include "doorinfo/link_settings.h"
#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

constexpr int kDescriptionLines = 11;
constexpr int16_t kFossilSignature = 6484;
constexpr int16_t kTelnetSocketLink = 2;
constexpr int16_t kStdioLink = 3;
constexpr int16_t kRawSocketLink = 4;
// The most minutes a time given in seconds (or a logoff time far ahead) gives the caller.
constexpr int64_t kMostMinutes = 32767;

std::string DescriptionName(const SessionOptions& options) {
  if (options.NodeNumber == 0) return "LINKTO.BBS";
  return "LINKTO." + TrimmedNumberText(options.NodeNumber);
}

// The value a locator names, read in a fresh pass over the drop file.
std::string DropValue(const std::string& path, const FieldLocator& field) {
  LineFile drop(path);
  return CutValue(drop.ReadLines(field.line), field);
}

// Reads the caller's name; a DORINFO drop file holds the first name and, on the next line, the
// last name.
std::string CallerName(LineFile& drop, const std::string& path, const FieldLocator& field) {
  std::string name = CutValue(drop.ReadLines(field.line), field);
  if (UpperCase(path).find("DORINFO") != std::string::npos) {
    name += " " + TrimBlanks(drop.ReadLine());
  }
  return name;
}

bool DescriptionMissing(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) != 0 && errno == ENOENT;
}

// The path in BBSDEV_DRP, when the BBS set one.
std::optional<std::string> BbsDevPathFromEnvironment() {
  const char* path = std::getenv(kBbsDevVariable);
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::string(path);
}

// Text after the locator of line 4 saying that the value is in seconds (WWIV on Linux writes
// DOOR32.SYS line 9 so, CHAIN.TXT always does).
bool TimeInSeconds(const std::string& timeLine) {
  return timeLine.size() > 9 && TrimBlanks(UpperCase(timeLine.substr(9))) == "SECONDS";
}

// The caller's time from a count of seconds: none left below 0, at most kMostMinutes.
void SetTimeLeft(CallerValues& caller, int64_t seconds) {
  seconds = std::clamp<int64_t>(seconds, 0, kMostMinutes * 60);
  caller.MinutesLeft = static_cast<int32_t>(seconds / 60);
  caller.SecondsLeft = static_cast<int32_t>(seconds % 60);
}

// The same for a count of seconds read from the drop file, rounded as every number is: a count
// too large for any integer still gives the most minutes, not a failed step.
void SetTimeLeftFromValue(CallerValues& caller, double seconds) {
  double rounded = RoundHalfEven(seconds);
  constexpr double kMostSeconds = static_cast<double>(kMostMinutes * 60);
  SetTimeLeft(caller, rounded > 0 ? static_cast<int64_t>(std::min(rounded, kMostSeconds)) : 0);
}

// Reads a BBSDEV.DRP, which says everything itself: a socket goes to socketLink (2 telnet,
// 4 plain bytes), a UTF-8 character set switches /U on.
void ReadBbsDevDoorInfo(const DoorInfoTarget& s, const std::string& path, int16_t socketLink) {
  s.errContext = "Where's " + path + " Door file?";
  std::string bytes = ReadBoundedFile(path, kTextFileCap);
  s.errContext = "ErrPars " + path + ".";
  BbsDevDrop drop;
  try {
    drop = ParseBbsDevDrop(bytes, s.clock.EpochSeconds());
  } catch (const DoorFailure& failure) {
    throw DoorFailure(path + ": " + failure.what());
  }
  s.caller.UserName = drop.alias;
  s.caller.MinutesLeft = 15;
  s.caller.SecondsLeft = 30;
  if (drop.secondsLeft) SetTimeLeft(s.caller, *drop.secondsLeft);
  s.caller.AnsiState = drop.ansi ? 1 : 0;
  s.caller.DropSaysNoAnsi = drop.saysNoAnsi ? 1 : 0;
  if (drop.utf8) {
    s.options.Utf8Caller = 1;
    if (s.utf8Link != nullptr) s.utf8Link->SetActive(true);
  }
  int16_t port = 0, useFossil = 0;
  switch (drop.link) {
    case BbsDevDrop::Link::kLocal:
      break;
    case BbsDevDrop::Link::kStdio:
      port = 1;
      useFossil = kStdioLink;
      break;
    case BbsDevDrop::Link::kSocket:
      port = drop.socket;
      useFossil = socketLink == kRawSocketLink ? kRawSocketLink : kTelnetSocketLink;
      break;
  }
  int16_t irqOrStatus = 0;
  s.link.SerialOpen(port, irqOrStatus, 8, 0, 1, 0, 0, useFossil);
  s.caller.CommPort = port;
}

// A BBS writes a negative port (-1) when it has no socket handle to pass, as for a caller on
// standard input and output; read as a port it would make the caller's session a local one, with
// the sysop's keys and status line on the caller's link.
[[noreturn]] void NegativePort(int16_t port, const std::string& dropPath, int16_t useFossil) {
  std::string what = "port " + std::to_string(port) + " in " + dropPath +
                     " is below 0 and names no caller's link (link mode " +
                     std::to_string(useFossil) + " on line 11 of LINKTO)";
  what += "; for a caller on standard input and output use link mode 3";
  throw DoorFailure(what);
}

}  // namespace

LinkOpened ReadDoorInfo(const DoorInfoTarget& s) {
  LinkSettings link;
  s.errContext = "Unknown";
  if (DescriptionMissing(DescriptionName(s.options))) {
    if (std::optional<std::string> path = BbsDevPathFromEnvironment()) {
      ReadBbsDevDoorInfo(s, *path, kTelnetSocketLink);
      return LinkOpened::kYes;
    }
  }

  std::array<std::string, kDescriptionLines> lines;
  {
    LineFile description(DescriptionName(s.options));
    s.errContext = "Not all 10 lines in LINKTO";
    for (std::string& line : lines) line = description.ReadLine();
  }
  link.useFossil = ToInt16(NumericValue(lines[10]));
  link.flowControl = ToInt16(NumericValue(lines[8]));

  s.errContext = "LINKTO L:";
  FieldLocator nameField = ParseFieldLocator(lines[1]);
  FieldLocator portField = ParseFieldLocator(lines[2]);
  FieldLocator timeField = ParseFieldLocator(lines[3]);
  FieldLocator ansiField = ParseFieldLocator(lines[4]);
  FieldLocator speedField = ParseFieldLocator(lines[5]);
  if (lines[4].size() < 9) {
    throw DoorFailure(DescriptionName(s.options) + ": line 5 is shorter than 9 characters");
  }
  std::string ansiText = lines[4].substr(9);

  s.errContext = "L:2";
  DecodeLineFormat(lines[6], link);
  link.irqOrStatus = ToInt16(NumericValue(lines[7]));

  const std::string& dropPath = lines[0];
  if (NamesBbsDevDrop(dropPath)) {
    ReadBbsDevDoorInfo(s, dropPath, link.useFossil);
    return LinkOpened::kYes;
  }
  // From here on a failed step may be shown on the sysop's console, unless the caller may be
  // on it (link kind 3, until the drop file gives the port).
  s.link.NoteLinkKind(link.useFossil);
  s.errContext = "Where's " + dropPath + " Door file?";
  {
    LineFile drop(dropPath);
    s.errContext = "ErrPars " + dropPath + ".";
    s.caller.UserName = CallerName(drop, dropPath, nameField);
    s.caller.NameCut = CallerNameCut{static_cast<size_t>(std::max<int>(nameField.length, 0)),
                                     UpperCase(dropPath).find("DORINFO") != std::string::npos};
  }
  link.port = ToInt16(NumericValue(DropValue(dropPath, portField)));
  // On the stdio link the caller is on standard input and output whatever port the drop file
  // gives: BBS packages write -1 (no handle to pass), 0 (a stdio door's comm type and handle, and
  // WWIV's comm type for every caller) or a node number there.
  if (link.useFossil == kStdioLink) link.port = 1;
  if (link.port < 0) NegativePort(link.port, dropPath, link.useFossil);

  s.caller.MinutesLeft = 15;
  s.caller.SecondsLeft = 30;
  if (timeField.Given()) {
    double time = NumericValue(DropValue(dropPath, timeField));
    if (TimeInSeconds(lines[3])) {
      SetTimeLeftFromValue(s.caller, time);
    } else {
      s.caller.MinutesLeft = ToInt32(time);
    }
  }

  if (ansiField.Given()) {
    std::string value = TrimBlanks(UpperCase(DropValue(dropPath, ansiField)));
    std::string text = TrimBlanks(UpperCase(ansiText));
    s.caller.AnsiState = !text.empty() && text.find(value) != std::string::npos ? 1 : 0;
    s.caller.DropSaysNoAnsi = s.caller.AnsiState == 0 && !value.empty() ? 1 : 0;
  }

  link.portSpeed = ToInt32(NumericValue(DropValue(dropPath, speedField)));
  if (ToInt16(NumericValue(lines[9])) == 1 && link.useFossil == 0) link.portSpeed = 0;
  if (link.useFossil == 1) link.portSpeed = FossilRate(link.portSpeed);

  if (s.options.Utf8Caller != 0) s.caller.UserName = Utf8NameToCp437(s.caller.UserName);
  s.caller.UserName = TrimBlanks(BlankControlBytes(s.caller.UserName));

  s.link.SerialOpen(link.port, link.irqOrStatus, link.dataBits, link.parityCode, link.stopBits,
                    link.portSpeed, link.flowControl, link.useFossil);
  if (link.port > 0 && link.useFossil == 1 && link.irqOrStatus != kFossilSignature) {
    return LinkOpened::kNoFossilDriver;
  }
  s.caller.CommPort = link.port;
  return LinkOpened::kYes;
}

}  // namespace quilltag

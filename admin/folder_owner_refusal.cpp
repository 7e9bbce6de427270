#include "admin/folder_owner_refusal.h"

#include <cstdio>

#include "admin/shell_word.h"

namespace quilltag::admin {
namespace {

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "quilltag-admin";
  for (size_t i = 1; i < args.size(); ++i) line += " " + ShellWord(args[i]);
  return line;
}

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace

std::optional<std::string> OwnerSwitchRefusal(const OwnerSwitch& result,
                                              const std::vector<std::string>& args,
                                              const std::string& folder) {
  std::string instead = "runuser -u USER -- " + CommandLine(args);
  switch (result.outcome) {
    case OwnerSwitch::Outcome::kUnchanged:
    case OwnerSwitch::Outcome::kSwitched:
      return std::nullopt;
    case OwnerSwitch::Outcome::kUnknownOwner:
      return folder + " belongs to user number " + std::to_string(result.uid) +
             ", who is no user of this machine; run as root, the tool works in a door folder as "
             "the folder's owner and cannot become that one. Give the folder to the user the BBS "
             "runs the door as (chown -R USER " +
             ShellWord(folder) + ") and run the tool as that user: " + instead;
    case OwnerSwitch::Outcome::kOthersMayWrite:
      return folder + " belongs to root, but other users may write it (mode " + Octal(result.mode) +
             "); run as root, the tool would follow what they put there. Take their write away "
             "(chmod go-w " +
             ShellWord(folder) +
             "), or give the folder to the user the BBS runs the door as and run the tool as "
             "that user: " +
             instead;
    case OwnerSwitch::Outcome::kFailed:
      return "cannot become " + result.user + ", the owner of " + folder + " (" + result.reason +
             "); run the tool as that user instead: runuser -u " + ShellWord(result.user) + " -- " +
             CommandLine(args);
  }
  return std::nullopt;
}

}  // namespace quilltag::admin

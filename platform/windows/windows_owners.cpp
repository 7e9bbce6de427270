#include "platform/owners.h"

namespace quilltag {
namespace {

constexpr const char* kNoOwners =
    "Windows files have no owning user and group to give: the door folder's access rights decide";

}  // namespace

bool SystemGivesFilesOwners() {
  return false;
}

std::optional<Owner> LookUpUser(const std::string&, std::string& reason) {
  reason = kNoOwners;
  return std::nullopt;
}

std::optional<Owner> OwnerOf(const std::string&) {
  return std::nullopt;
}

bool GiveOwner(const std::string&, const Owner&, std::string& reason) {
  reason = kNoOwners;
  return false;
}

// The tool gives nothing away on Windows, so it never acts as root there.
bool RunsAsRoot() {
  return false;
}

}  // namespace quilltag

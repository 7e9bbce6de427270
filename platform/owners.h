#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quilltag {

// Who owns a file: the user and group numbers (Linux). Windows keeps no such pair: its files'
// rights are the folder's access lists, and every call here says so instead.
struct Owner {
  uint32_t user = 0;
  uint32_t group = 0;
  bool operator==(const Owner&) const = default;
};

// True where files have an owner this interface can read and give (Linux).
bool SystemGivesFilesOwners();

// The user of that name and the user's own group; nothing when there is none (reason says why).
std::optional<Owner> LookUpUser(const std::string& name, std::string& reason);

// The owner of the file at path (links not followed); nothing when it cannot be looked at.
std::optional<Owner> OwnerOf(const std::string& path);

// Gives the file at path (links not followed) to owner. False, with the reason, when the system
// refuses (only root may give a file away).
bool GiveOwner(const std::string& path, const Owner& owner, std::string& reason);

// True when this process runs as root (the sysop's tool at a root shell).
bool RunsAsRoot();

}  // namespace quilltag

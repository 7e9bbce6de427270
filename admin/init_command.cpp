#include "admin/init_command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "admin/shell_word.h"
#include "platform/failure.h"
#include "platform/new_files_folder.h"
#include "wall/theme_catalogue.h"

namespace quilltag::admin {
namespace {

namespace fs = std::filesystem;

// The files of a door folder that the door itself writes (a posting replaces a wall file through
// a temporary file beside it, which is why the folder belongs to the door's user too).
bool DoorWrites(const std::string& name) {
  return name == "QTW.DAT" || name == "QUILLTAG.LOG" || name == "QTADMIN.LOG" ||
         name == "QTDIAG.LOG" || name.rfind("Wall.", 0) == 0;
}

[[noreturn]] void Fail(const std::string& what) {
  throw DoorFailure(what + ": " + std::strerror(errno));
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Tally {
  int added = 0;
  int kept = 0;
  std::set<std::string> addedNames;  // of the door folder itself
};

// Writes a file that is not in the folder yet, given to the door's user when it is one the door
// writes; a file (or anything else) of that name already there is kept as it is, and nothing of
// it is followed or given away.
void AddNew(const NewFilesFolder& at, const std::string& name, const std::string& content,
            bool executable, const UserIds* owner, Tally& tally) {
  if (at.AddFile(name, content, executable, DoorWrites(name) ? owner : nullptr)) {
    ++tally.added;
    tally.addedNames.insert(name);
  } else {
    ++tally.kept;
  }
}

bool IsExecutable(const fs::path& path) {
  std::error_code error;
  fs::perms perms = fs::status(path, error).permissions();
  return !error && (perms & fs::perms::owner_exec) != fs::perms::none;
}

// The entries of a folder in name order, so that what init prints does not depend on the disk.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) throw DoorFailure(folder.string() + ": " + error.message());
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// The samples keep their run bits (the hooks are programs); none of them is the door's to write.
void CopyTree(const fs::path& from, const NewFilesFolder& at, Tally& tally) {
  for (const fs::directory_entry& entry : SortedEntries(from)) {
    std::string name = entry.path().filename().string();
    if (name.front() == '.') continue;  // a version-control or editor's file beside the samples
    if (entry.is_directory()) {
      CopyTree(entry.path(), at.Subfolder(name), tally);
    } else if (entry.is_regular_file()) {
      Tally inner;
      AddNew(at, name, ReadWhole(entry.path()), IsExecutable(entry.path()), nullptr, inner);
      tally.added += inner.added;
      tally.kept += inner.kept;
    }
  }
}

bool IsThemeFile(const fs::path& path) {
  std::string ending = path.extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ending == ".ANS" || ending == ".POS";
}

// Hands the folder to the door's user when init made it, or when it is root's (made empty by the
// sysop beforehand): a folder of another user stays theirs. The files init added were given as
// they were made; one the door writes that was already there is never given away (it may be a
// hard link to a file elsewhere), only named when the door's user does not own it.
void HandOver(const NewFilesFolder& folder, const UserIds& owner, const Tally& tally,
              std::ostream& out) {
  unsigned long was = folder.OwnerUid();
  if (folder.Made() || was == 0) {
    folder.GiveTo(owner);
  } else if (was != owner.uid) {
    out << "The folder belongs to " << UserNameOf(was) << " and is left so; the door run as "
        << owner.name << " needs it to be theirs (chown " << owner.name << " "
        << ShellWord(folder.Path()) << ").\n";
  }
  std::vector<std::string> notTheirs;
  for (const fs::directory_entry& entry : SortedEntries(folder.Path())) {
    std::string name = entry.path().filename().string();
    if (!DoorWrites(name) || tally.addedNames.count(name) != 0) continue;
    std::optional<unsigned long> uid = folder.RegularFileOwner(name);
    if (uid && *uid != owner.uid) notTheirs.push_back(name);
  }
  if (!notTheirs.empty()) {
    out << "Kept as they are, though the door writes them and " << owner.name
        << " does not own them:";
    for (const std::string& name : notTheirs) out << " " << name;
    out << "\n(give them with chown " << owner.name << " after checking what they are).\n";
  }
}

}  // namespace

std::string InstalledDataDir() {
  if (const char* data = std::getenv("QUILLTAG_DATA"); data != nullptr && *data != '\0') {
    return data;
  }
  return QUILLTAG_DATA_DIR;
}

void InitDoorFolder(const InitRequest& request, std::ostream& out) {
  std::optional<UserIds> owner;
  if (request.user) {
    owner = FindUser(*request.user);
    if (!owner) throw DoorFailure("no user '" + *request.user + "' on this machine");
  }

  fs::path data(request.dataDir);
  std::vector<fs::path> themes;
  std::error_code error;
  if (fs::is_directory(data / "themes", error)) {
    for (const fs::directory_entry& entry : SortedEntries(data / "themes")) {
      if (entry.is_regular_file() && IsThemeFile(entry.path())) themes.push_back(entry.path());
    }
  }
  if (themes.empty() || !fs::is_directory(data / "examples", error)) {
    throw DoorFailure("no themes and examples in " + data.string() +
                      " (set QUILLTAG_DATA to the folder that holds themes/ and examples/)");
  }

  fs::path folder(request.folder);
  NewFilesFolder at = NewFilesFolder::OpenOrMake(folder.string());
  const UserIds* giveTo = owner ? &*owner : nullptr;

  Tally tally;
  for (const fs::path& theme : themes) {
    AddNew(at, theme.filename().string(), ReadWhole(theme), false, giveTo, tally);
  }
  AddNew(at, "QTW.DAT", std::string(DefaultCatalogue()), false, giveTo, tally);
  CopyTree(data / "examples", at.Subfolder("examples"), tally);

  std::ostringstream notes;
  if (owner) HandOver(at, *owner, tally, notes);
  unsigned long folderOwner = at.OwnerUid();

  out << "Door folder " << folder.string() << " (owned by " << UserNameOf(folderOwner)
      << "): " << tally.added << " files added from " << data.string() << ", " << tally.kept
      << " already there and kept.\n"
      << notes.str();
  if (!owner && folderOwner == 0) {
    out << "The folder belongs to root: a BBS that runs its doors as its own user cannot post\n"
           "there. Run again with --user USER (the user the BBS runs doors as).\n";
  }
  std::string dir = folder.string();
  std::string asUser = owner ? "runuser -u " + owner->name + " -- " : "";
  out << "\nNext: copy the sample door-file description that fits your BBS as LINKTO.BBS, for\n"
         "example\n"
         "  cp "
      << dir << "/examples/door32-stdio/LINKTO.BBS " << dir
      << "/LINKTO.BBS    # DOOR32.SYS, door on a pty\n"
         "  cp "
      << dir << "/examples/door32-telnet/LINKTO.BBS " << dir
      << "/LINKTO.BBS   # DOOR32.SYS, socket handle\n"
         "(the others are described in examples/README.md; a BBS that writes BBSDEV.DRP needs\n"
         "none), set its line 1 to the drop file's path as the BBS writes it, have the BBS start\n"
         "the door (/usr/bin/quilltag, or the quilltag a source build made) in "
      << dir
      << " (its working folder), then check the folder as the BBS's user:\n"
         "  "
      << asUser << "quilltag-admin --dir " << dir << " check\n";
}

}  // namespace quilltag::admin

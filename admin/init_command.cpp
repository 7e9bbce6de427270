#include "admin/init_command.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/failure.h"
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

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& what) {
  throw DoorFailure(what + ": " + std::strerror(errno));
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens a folder inside the folder at, making it first when it is not there. A link in its place
// is refused: the folder may be writable by the door's user, and this may run as root.
int OpenSubfolder(int at, const std::string& name, const fs::path& shown) {
  if (::mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST) Fail(shown.string());
  int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail(shown.string());
  return fd;
}

struct Tally {
  int added = 0;
  int kept = 0;
};

// Writes a file that is not in the folder yet; a file (or anything else) of that name already
// there is kept as it is, and nothing of it is followed.
void AddNew(int at, const std::string& name, const std::string& content, const fs::path& shown,
            Tally& tally) {
  int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno != EEXIST) Fail(shown.string());
    ++tally.kept;
    return;
  }
  Descriptor file(fd);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(shown.string());
    }
    done += static_cast<size_t>(n);
  }
  ++tally.added;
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

void CopyTree(const fs::path& from, int at, const fs::path& shown, Tally& tally) {
  for (const fs::directory_entry& entry : SortedEntries(from)) {
    std::string name = entry.path().filename().string();
    if (name.front() == '.') continue;  // a version-control or editor's file beside the samples
    if (entry.is_directory()) {
      Descriptor sub(OpenSubfolder(at, name, shown / name));
      CopyTree(entry.path(), sub.get(), shown / name, tally);
    } else if (entry.is_regular_file()) {
      AddNew(at, name, ReadWhole(entry.path()), shown / name, tally);
    }
  }
}

bool IsThemeFile(const fs::path& path) {
  std::string ending = path.extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ending == ".ANS" || ending == ".POS";
}

struct Owner {
  std::string name;
  uid_t uid;
  gid_t gid;
};

Owner LookUpUser(const std::string& name) {
  errno = 0;
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) {
    if (errno != 0) Fail("user '" + name + "'");
    throw DoorFailure("no user '" + name + "' on this machine");
  }
  return {name, entry->pw_uid, entry->pw_gid};
}

// Hands the folder and the files the door writes to the door's user. Only regular files are
// handed over, never what a link in the folder leads to.
void HandOver(int folder, const fs::path& shown, const Owner& owner) {
  if (::fchown(folder, owner.uid, owner.gid) != 0) Fail(shown.string());
  for (const fs::directory_entry& entry : SortedEntries(shown)) {
    std::string name = entry.path().filename().string();
    if (!DoorWrites(name)) continue;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      Fail((shown / name).string());
    if (!S_ISREG(info.st_mode)) continue;
    if (::fchownat(folder, name.c_str(), owner.uid, owner.gid, AT_SYMLINK_NOFOLLOW) != 0) {
      Fail((shown / name).string());
    }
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
  std::optional<Owner> owner;
  if (request.user) owner = LookUpUser(*request.user);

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
  fs::create_directories(folder, error);
  if (error) throw DoorFailure(folder.string() + ": " + error.message());
  Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) Fail(folder.string());

  Tally tally;
  for (const fs::path& theme : themes) {
    AddNew(at.get(), theme.filename().string(), ReadWhole(theme), folder / theme.filename(), tally);
  }
  AddNew(at.get(), "QTW.DAT", std::string(DefaultCatalogue()), folder / "QTW.DAT", tally);
  {
    Descriptor examples(OpenSubfolder(at.get(), "examples", folder / "examples"));
    CopyTree(data / "examples", examples.get(), folder / "examples", tally);
  }
  if (owner) HandOver(at.get(), folder, *owner);

  struct stat info {};
  if (::fstat(at.get(), &info) != 0) Fail(folder.string());
  const passwd* folderOwner = ::getpwuid(info.st_uid);
  std::string ownerName =
      folderOwner != nullptr ? folderOwner->pw_name : std::to_string(info.st_uid);

  out << "Door folder " << folder.string() << " (owned by " << ownerName << "): " << tally.added
      << " files added from " << data.string() << ", " << tally.kept
      << " already there and kept.\n";
  if (!owner && info.st_uid == 0) {
    out << "The folder belongs to root: a BBS that runs its doors as its own user cannot post\n"
           "there. Run again with --user USER (the user the BBS runs doors as).\n";
  }
  std::string dir = folder.string();
  std::string asUser = owner ? "sudo -u " + owner->name + " " : "";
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
         "quilltag in "
      << dir
      << " (its working folder), then check the folder as the BBS's user:\n"
         "  "
      << asUser << "quilltag-admin --dir " << dir << " check\n";
}

}  // namespace quilltag::admin

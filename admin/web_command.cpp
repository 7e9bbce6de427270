#include "admin/web_command.h"

#include <sys/stat.h>

#include <filesystem>

#include "admin/admin_program.h"
#include "admin/tool_wall.h"
#include "admin/web_feed.h"
#include "admin/web_files.h"
#include "admin/web_history.h"
#include "admin/web_json.h"
#include "admin/web_page.h"
#include "admin/web_wall.h"
#include "platform/failure.h"
#include "platform/log_text.h"
#include "store/echo/moderation_file.h"

namespace quilltag::admin {
namespace {

// A following wait ends with a change or a signal; this only bounds it.
constexpr double kQuietWait = 3600;

}  // namespace

int WriteWebFiles(Clock& clock, const WebRequest& request) {
  ToolWall wall(clock, request.wall);
  std::string theme = request.theme.empty() ? DefaultWebTheme() : request.theme;
  WebWall web = BuildWebWall(wall.store, clock, theme, request.sample);
  int changed = 0;
  // The history's pages before the page that links them; pages the history no longer fills go.
  const size_t pages = HistoryPageCount(web);
  for (size_t page = 1; page <= pages; ++page) {
    if (PublishFile(request.dir, HistoryPageName(page), WebHistoryPage(web, page))) ++changed;
  }
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(request.dir, error)) {
    size_t page = HistoryPageOf(file.path().filename().string());
    if (page > pages && file.is_regular_file(error) && !file.is_symlink(error)) {
      std::filesystem::remove(file.path(), error);
    }
  }
  // The page before wall.json: a script that sees the new version finds the new page.
  const std::string contents[] = {WebStyleSheet(), WebScript(), WebPage(web), WebFeed(web),
                                  WebJson(web)};
  for (size_t i = 0; i < std::size(kWebFiles); ++i) {
    if (PublishFile(request.dir, kWebFiles[i], contents[i])) ++changed;
  }
  return changed;
}

int RunWeb(Clock& clock, const WebRequest& request, FollowPlatform* platform, std::ostream& out,
           std::ostream& err) {
  struct stat folder {};
  if (::stat(request.dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    throw DoorFailure(request.dir + ": no such folder (make it, or give the folder the web " +
                      "server serves)");
  }
  std::string wallFile = "Wall." + std::to_string(request.wall);
  if (!request.follow) {
    WriteWebFiles(clock, request);
    out << "wrote the web files of " << wallFile << " into " << request.dir << "\n";
    return kExitOk;
  }
  if (platform == nullptr || platform->watch == nullptr || platform->signals == nullptr) {
    throw DoorFailure("--follow: this system cannot watch the wall");
  }
  SignalFlags& signals = *platform->signals;
  if (platform->listenForSignals) platform->listenForSignals();
  std::string detail;
  // Watching starts before the first writing, so that no posting falls between the two.
  if (!platform->watch->Start(wallFile, detail)) throw DoorFailure("--follow: " + detail);
  // A caller blocked or unblocked changes what the pages show of the history at once.
  if (!platform->watch->WatchSideFile(kModerationName, detail)) {
    err << "quilltag-admin: web: " << CleanLogText(detail) << ": a change of " << kModerationName
        << " shows at the next change of the wall\n"
        << std::flush;
  }
  WriteWebFiles(clock, request);
  out << "following " << wallFile << " into " << request.dir << "\n" << std::flush;
  while (signals.terminate == 0) {
    clock.WaitForInput(kQuietWait);
    if (signals.terminate != 0) break;
    bool again = platform->watch->TakeChange();
    if (signals.hangup != 0) {
      signals.hangup = 0;
      again = true;
    }
    if (!again) continue;
    try {
      WriteWebFiles(clock, request);
    } catch (const DoorFailure& failure) {
      err << "quilltag-admin: web: " << CleanLogText(failure.what()) << "\n" << std::flush;
    }
  }
  out << "stopped following " << wallFile << "\n" << std::flush;
  return kExitOk;
}

}  // namespace quilltag::admin

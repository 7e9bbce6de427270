#include "admin/web_history.h"

#include <algorithm>

#include "admin/web_page.h"
#include "admin/web_text.h"

namespace quilltag::admin {
namespace {

std::string Runs(const std::vector<ColoredRun>& runs) {
  std::string out;
  for (const ColoredRun& run : runs) {
    out += "<span class=\"f" + std::to_string(run.fore) + " b" + std::to_string(run.back) + "\">" +
           HtmlEscape(run.text) + "</span>";
  }
  return out;
}

std::string Navigation(size_t page, size_t pages) {
  std::string nav = "<nav><a href=\"index.html\">The wall</a>";
  if (page > 1) nav += " | <a href=\"" + HistoryPageName(page - 1) + "\">Newer lines</a>";
  if (page < pages) nav += " | <a href=\"" + HistoryPageName(page + 1) + "\">Older lines</a>";
  return nav + "</nav>\n";
}

}  // namespace

std::string HistoryPageName(size_t page) {
  return page <= 1 ? "history.html" : "history-" + std::to_string(page) + ".html";
}

size_t HistoryPageCount(const WebWall& web) {
  return std::max<size_t>(1, (web.history.size() + kHistoryPageLines - 1) / kHistoryPageLines);
}

size_t HistoryPageOf(const std::string& fileName) {
  if (fileName == "history.html") return 1;
  const std::string prefix = "history-";
  const std::string suffix = ".html";
  if (fileName.size() <= prefix.size() + suffix.size() || !fileName.starts_with(prefix) ||
      !fileName.ends_with(suffix)) {
    return 0;
  }
  std::string digits =
      fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
  if (digits.size() > 6 || digits.front() == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  size_t page = std::stoul(digits);
  return page >= 2 ? page : 0;
}

std::string WebHistoryPage(const WebWall& web, size_t page) {
  const std::string wall = "Wall " + std::to_string(web.wallNumber);
  const size_t pages = HistoryPageCount(web);
  const size_t first = (page - 1) * kHistoryPageLines;
  const size_t last = std::min(web.history.size(), first + kHistoryPageLines);
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += WebPolicy();
  out += "\">\n<meta name=\"generator\" content=\"QuillTag\">\n<title>" + HtmlEscape(wall) +
         ": earlier lines" + (page > 1 ? ", page " + std::to_string(page) : "") +
         "</title>\n"
         "<link rel=\"stylesheet\" href=\"wall.css\">\n"
         "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"feed.xml\" title=\"" +
         HtmlEscape(wall) + ": postings\">\n</head>\n<body>\n<main class=\"history\">\n<h1>" +
         HtmlEscape(wall) + ": the lines that stood on it, newest first</h1>\n";
  out += Navigation(page, pages);
  if (web.history.empty()) {
    out += "<p>No lines yet.</p>\n";
  } else {
    out += "<ol start=\"" + std::to_string(first + 1) + "\">\n";
    for (size_t i = first; i < last; ++i) {
      const WebHistoryLine& line = web.history[i];
      std::string when = Rfc3339Utc(line.postedAt);
      out += "<li><time datetime=\"" + when + "\">" + when.substr(0, 10) + " " +
             when.substr(11, 5) + " UTC</time> ";
      if (!line.sigRuns.empty()) out += "<span class=\"sig\">" + Runs(line.sigRuns) + "</span>: ";
      out += "<span class=\"text\">" + Runs(line.textRuns) + "</span>";
      if (line.board) out += " <span class=\"board\">(" + HtmlEscape(*line.board) + ")</span>";
      out += "</li>\n";
    }
    out += "</ol>\n";
  }
  out += Navigation(page, pages);
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace quilltag::admin

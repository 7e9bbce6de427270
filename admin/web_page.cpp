#include "admin/web_page.h"

#include <array>

#include "admin/web_text.h"
#include "platform/cp437.h"
#include "platform/version.h"

namespace quilltag::admin {
namespace {

// The PC's text-mode palette.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'";

std::string RunClass(int fore, int back) {
  return "f" + std::to_string(fore) + " b" + std::to_string(back);
}

void AppendRow(std::string& page, const ScreenModel& screen, int row) {
  page += "<div class=\"row\">";
  int fore = -1;
  int back = -1;
  std::string run;
  auto endRun = [&] {
    if (fore < 0) return;
    page += "<span class=\"" + RunClass(fore, back) + "\">" + HtmlEscape(run) + "</span>";
    run.clear();
  };
  for (int col = 1; col <= ScreenModel::kCols; ++col) {
    const Cell& cell = screen.At(row, col);
    if (cell.fore != fore || cell.back != back) {
      endRun();
      fore = cell.fore;
      back = cell.back;
    }
    AppendUtf8(run, Cp437ToUnicode(cell.ch));
  }
  endRun();
  page += "</div>\n";
}

void AppendEntry(std::string& page, const WebEntry& entry) {
  page += "<li>";
  if (!entry.sigShown.empty()) {
    page += "<span class=\"sig\">" + HtmlEscape(entry.sigShown) + "</span>: ";
  }
  page += "<span class=\"text\">" + HtmlEscape(entry.textShown) + "</span>";
  if (entry.board) page += " <span class=\"board\">(" + HtmlEscape(*entry.board) + ")</span>";
  if (entry.postedAt) {
    std::string when = Rfc3339Utc(*entry.postedAt);
    page += " <time datetime=\"" + when + "\">" + when.substr(0, 10) + " " + when.substr(11, 5) +
            " UTC</time>";
  }
  page += "</li>\n";
}

}  // namespace

std::string CssColor(int color) {
  return kPalette[static_cast<size_t>(color) & 15];
}

std::string_view WebPolicy() {
  return kPolicy;
}

std::string WebPage(const WebWall& web) {
  std::string wall = "Wall " + std::to_string(web.wallNumber);
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page += kPolicy;
  page +=
      "\">\n"
      "<meta name=\"generator\" content=\"QuillTag " +
      std::string(kVersion) +
      "\">\n"
      "<title>" +
      HtmlEscape(wall) +
      "</title>\n"
      "<link rel=\"stylesheet\" href=\"wall.css\">\n"
      "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"feed.xml\" title=\"" +
      HtmlEscape(wall) +
      ": postings\">\n"
      "<link rel=\"alternate\" type=\"application/json\" href=\"wall.json\">\n"
      "<script src=\"wall.js\" defer></script>\n"
      "<noscript><meta http-equiv=\"refresh\" content=\"60\"></noscript>\n"
      "</head>\n"
      "<body>\n"
      "<main id=\"wall\" data-version=\"" +
      HtmlEscape(web.version) +
      "\">\n"
      "<div class=\"screen\" aria-hidden=\"true\">\n";
  for (int row = 1; row <= ScreenModel::kRows; ++row) AppendRow(page, web.screen, row);
  page +=
      "</div>\n"
      "<nav class=\"older\"><a href=\"history.html\">Earlier lines</a></nav>\n"
      "<section class=\"entries\">\n"
      "<h1>" +
      HtmlEscape(wall) +
      ", oldest entry first</h1>\n"
      "<ol>\n";
  for (const WebEntry& entry : web.entries) AppendEntry(page, entry);
  page +=
      "</ol>\n"
      "</section>\n"
      "</main>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

std::string WebStyleSheet() {
  std::string css =
      "/* The wall as a caller sees it: 80 columns of 25 rows in the PC's sixteen colours. */\n"
      "html { background: #000; color: #aaa; }\n"
      "body { margin: 0; padding: 8px; }\n"
      ".screen {\n"
      "  display: inline-block;\n"
      "  white-space: nowrap;\n"
      "  overflow: hidden;\n"
      "  background: #000;\n"
      "  /* Fonts with the block and box characters; no font from another site. */\n"
      "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", \"Noto Sans Mono\", "
      "\"Cascadia Mono\", Consolas, Menlo, \"Courier New\", monospace;\n"
      "  font-variant-ligatures: none;\n"
      "  letter-spacing: 0;\n"
      "  /* 80 columns of about 0.6em fit the window: a phone scales the grid down, a line\n"
      "     never breaks. */\n"
      "  font-size: min(20px, calc((100vw - 16px) / 49));\n"
      "  line-height: 1.17;\n"
      "}\n"
      ".row { height: 1.17em; white-space: pre; }\n"
      ".older, .history { font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", "
      "\"Noto Sans Mono\", monospace; }\n"
      ".older { margin-top: 6px; }\n"
      "a { color: #55ffff; }\n"
      ".history ol { padding-left: 3em; }\n"
      ".history li { margin: 2px 0; }\n"
      ".history time, .history .board { color: #aaa; }\n"
      "/* Read out as the list below instead. */\n"
      ".entries {\n"
      "  position: absolute; width: 1px; height: 1px; overflow: hidden;\n"
      "  clip: rect(0 0 0 0); clip-path: inset(50%); white-space: nowrap;\n"
      "}\n";
  for (int color = 0; color < 16; ++color) {
    css += ".f" + std::to_string(color) + " { color: " + CssColor(color) + "; }\n";
  }
  for (int color = 0; color < 16; ++color) {
    css += ".b" + std::to_string(color) + " { background-color: " + CssColor(color) + "; }\n";
  }
  return css;
}

std::string WebScript() {
  return R"(// Keeps the wall current without a reload: asks for wall.json every few seconds and, when
// the wall has changed, puts the newly written page's wall in place of the one shown.
(function () {
  "use strict";
  var every = 5000;
  var busy = false;
  function shown() { return document.getElementById("wall"); }
  function take(html) {
    var fresh = new DOMParser().parseFromString(html, "text/html").getElementById("wall");
    if (fresh && shown()) shown().replaceWith(document.adoptNode(fresh));
  }
  function check() {
    if (busy || document.hidden || !shown()) return;
    busy = true;
    fetch("wall.json", { cache: "no-store" })
      .then(function (answer) { return answer.ok ? answer.json() : null; })
      .then(function (wall) {
        if (!wall || wall.version === shown().dataset.version) return null;
        return fetch(location.href.split("#")[0], { cache: "no-store" })
          .then(function (answer) { return answer.ok ? answer.text() : null; })
          .then(function (html) { if (html) take(html); });
      })
      .catch(function () {})
      .then(function () { busy = false; });
  }
  setInterval(check, every);
  document.addEventListener("visibilitychange", check);
})();
)";
}

}  // namespace quilltag::admin

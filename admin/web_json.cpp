#include "admin/web_json.h"

#include "admin/web_history.h"
#include "admin/web_page.h"
#include "admin/web_text.h"

namespace quilltag::admin {
namespace {

std::string Quoted(std::string_view utf8) {
  return "\"" + JsonEscape(utf8) + "\"";
}

std::string Runs(const std::vector<ColoredRun>& runs) {
  std::string out = "[";
  for (size_t i = 0; i < runs.size(); ++i) {
    const ColoredRun& run = runs[i];
    if (i > 0) out += ", ";
    out += "{\"color\": " + std::to_string(run.fore) +
           ", \"background\": " + std::to_string(run.back) +
           ", \"css\": " + Quoted(CssColor(run.fore)) +
           ", \"cssBackground\": " + Quoted(CssColor(run.back)) +
           ", \"text\": " + Quoted(run.text) + "}";
  }
  return out + "]";
}

}  // namespace

std::string WebJson(const WebWall& web) {
  std::string json = "{\n";
  json += "  \"wall\": " + std::to_string(web.wallNumber) + ",\n";
  json += "  \"theme\": " + Quoted(web.theme) + ",\n";
  json += "  \"version\": " + Quoted(web.version) + ",\n";
  json += "  \"updated\": " + Quoted(Rfc3339Utc(web.updatedAt)) + ",\n";
  // Where the earlier lines are.
  json += "  \"history\": {\"page\": " + Quoted(HistoryPageName(1)) +
          ", \"pages\": " + std::to_string(HistoryPageCount(web)) +
          ", \"lines\": " + std::to_string(web.history.size()) + "},\n";
  json += "  \"entries\": [\n";
  for (size_t k = 0; k < web.entries.size(); ++k) {
    const WebEntry& entry = web.entries[k];
    json += "    {\"signature\": " + Quoted(entry.sigTyped) + ",\n";
    json += "     \"text\": " + Quoted(entry.textTyped) + ",\n";
    json += "     \"signatureShown\": " + Quoted(entry.sigShown) + ",\n";
    json += "     \"textShown\": " + Quoted(entry.textShown) + ",\n";
    json += "     \"signatureRuns\": " + Runs(entry.sigRuns) + ",\n";
    json += "     \"textRuns\": " + Runs(entry.textRuns) + ",\n";
    if (entry.board) json += "     \"board\": " + Quoted(*entry.board) + ",\n";
    json += "     \"posted\": " +
            (entry.postedAt ? Quoted(Rfc3339Utc(*entry.postedAt)) : std::string("null")) + "}";
    json += k + 1 < web.entries.size() ? ",\n" : "\n";
  }
  json += "  ]\n}\n";
  return json;
}

}  // namespace quilltag::admin

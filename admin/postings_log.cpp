#include "admin/postings_log.h"

#include <cstdio>
#include <regex>

#include "platform/cp437.h"
#include "platform/numeric.h"

namespace quilltag::admin {
namespace {

std::vector<std::string_view> Lines(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool ValidDate(int year, int month, int day) {
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

std::vector<Posting> ReadPostings(std::string_view content) {
  static const std::regex header(
      R"(^(\d\d)-(\d\d)-(\d{4}) - (\d\d:\d\d:\d\d) - Conversation ?(-?\d{1,5}) - (.*)$)");
  std::vector<Posting> postings;
  std::vector<std::string_view> lines = Lines(content);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string line(lines[i]);
    std::smatch m;
    if (!std::regex_match(line, m, header)) continue;
    std::string_view body = lines[i + 1];
    // A signature that holds " - " itself cannot be told from the separator: the first one
    // found is taken.
    size_t dash = body.find(" - ");
    if (dash == std::string_view::npos) continue;
    Posting p;
    p.month = std::stoi(m[1]);
    p.day = std::stoi(m[2]);
    p.year = std::stoi(m[3]);
    p.time = m[4];
    p.wall = std::stoi(m[5]);
    p.caller = TrimTrailingBlanks(std::string(m[6]));
    p.sig = TrimTrailingBlanks(body.substr(0, dash));
    p.text = TrimTrailingBlanks(body.substr(dash + 3));
    postings.push_back(std::move(p));
    ++i;
  }
  return postings;
}

std::optional<int> ParseDate(std::string_view text) {
  static const std::regex iso(R"(^(\d{4})-(\d\d)-(\d\d)$)");
  static const std::regex dos(R"(^(\d\d)-(\d\d)-(\d{4})$)");
  std::string s(text);
  std::smatch m;
  int year = 0, month = 0, day = 0;
  if (std::regex_match(s, m, iso)) {
    year = std::stoi(m[1]);
    month = std::stoi(m[2]);
    day = std::stoi(m[3]);
  } else if (std::regex_match(s, m, dos)) {
    month = std::stoi(m[1]);
    day = std::stoi(m[2]);
    year = std::stoi(m[3]);
  } else {
    return std::nullopt;
  }
  if (!ValidDate(year, month, day)) return std::nullopt;
  return year * 10000 + month * 100 + day;
}

std::string PostingLine(const Posting& p) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.year, p.month, p.day);
  return std::string(date) + "\t" + p.time + "\t" + std::to_string(p.wall) + "\t" +
         Cp437ToUtf8(p.caller) + "\t" + Cp437ToUtf8(p.sig) + "\t" + Cp437ToUtf8(p.text);
}

}  // namespace quilltag::admin

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag::admin {

// One posting as the door logs it in QUILLTAG.LOG (three lines: "MM-DD-YYYY - HH:MM:SS -
// Conversation N - caller", "signature - text", a blank line). Fields are code page 437.
struct Posting {
  int year = 0, month = 0, day = 0;
  std::string time;  // HH:MM:SS
  int wall = 0;
  std::string caller;
  std::string sig;
  std::string text;

  int DateKey() const { return year * 10000 + month * 100 + day; }
};

// Every posting of the log's content, in order; lines that are not part of a posting record
// (a log edited by hand, a record cut short) are skipped.
std::vector<Posting> ReadPostings(std::string_view content);

// A date given as YYYY-MM-DD or as the log writes it, MM-DD-YYYY, as year * 10000 + month * 100
// + day; nothing when it is neither.
std::optional<int> ParseDate(std::string_view text);

// A posting as one line of UTF-8, its fields separated by tabs: YYYY-MM-DD, HH:MM:SS, wall
// number, caller, signature, text.
std::string PostingLine(const Posting& posting);

}  // namespace quilltag::admin

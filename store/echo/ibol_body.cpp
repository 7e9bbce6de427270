#include "store/echo/ibol_body.h"

#include "platform/numeric.h"

namespace quilltag {
namespace {

constexpr char kEsc = 0x1b;

// The value of "name: value" when the line is that field, else false.
bool FieldValue(std::string_view line, std::string_view name, std::string& value) {
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      !EqualIgnoringCase(line.substr(0, name.size()), name)) {
    return false;
  }
  value = TrimBlanks(line.substr(name.size() + 1));
  return true;
}

std::string Cut(std::string text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return TrimTrailingBlanks(text);
}

}  // namespace

bool IsIbolMessage(std::string_view to, std::string_view subject) {
  return EqualIgnoringCase(TrimBlanks(to), kIbolTo) &&
         EqualIgnoringCase(TrimBlanks(subject), kIbolSubject);
}

IbolMark IbolMarkOf(std::string_view to, std::string_view subject, bool addressedInBody) {
  if (!EqualIgnoringCase(TrimBlanks(subject), kIbolSubject)) return IbolMark::kNone;
  if (addressedInBody || EqualIgnoringCase(TrimBlanks(to), kIbolTo)) return IbolMark::kAddressed;
  return IbolMark::kSubjectOnly;
}

bool AddressesIbol(std::string_view controlLine) {
  std::string value;
  return FieldValue(TrimBlanks(controlLine), "FidoAddr", value) &&
         EqualIgnoringCase(value, kIbolTo);
}

std::string EncodeIbolBody(const IbolBody& body) {
  std::string out = "Author: " + body.author + "\rSource: " + body.source + "\r";
  for (const std::string& part : body.oneliners) out += "Oneliner: " + part + "\r";
  return out;
}

IbolBody ReadIbolBody(const std::vector<std::string_view>& lines) {
  IbolBody body;
  std::vector<std::string_view> fields;
  // Lines end in CR; a writer that ends them in LF alone still has one field a line.
  for (std::string_view line : lines) {
    for (size_t end; (end = line.find('\n')) != std::string_view::npos;) {
      fields.push_back(line.substr(0, end));
      line.remove_prefix(end + 1);
    }
    fields.push_back(line);
  }
  for (std::string_view raw : fields) {
    std::string line = TrimBlanks(StripControls(raw));
    std::string value;
    if (FieldValue(line, "Author", value)) {
      if (body.author.empty()) body.author = Cut(value, kIbolAuthorBytes);
    } else if (FieldValue(line, "Source", value)) {
      if (body.source.empty()) body.source = Cut(value, kIbolSourceBytes);
    } else if (FieldValue(line, "Oneliner", value)) {
      if (!value.empty() && body.oneliners.size() < kIbolOnelinerLimit) {
        body.oneliners.push_back(Cut(value, kIbolOnelinerBytes));
      }
    }
  }
  return body;
}

std::string StripControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == kEsc && i + 1 < text.size() && text[i + 1] == '[') {
      // Parameter and intermediate bytes up to the final byte; an unfinished one takes the rest.
      i += 2;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
      continue;
    }
    if (c == '\t') {
      out += ' ';
    } else if (c >= 32 && c != 127) {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace quilltag

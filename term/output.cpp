#include "term/output.h"

#include <array>

#include "platform/palette.h"
#include "session/exit.h"
#include "term/ansi_screen.h"

namespace quilltag {

std::string ColorSequence(int fore, int back) {
  char intensity = '0';
  char foreDigit = '0';
  if (fore >= 0 && fore <= 15) {
    intensity = fore >= 8 ? '1' : '0';
    foreDigit = static_cast<char>('0' + AnsiColorOf(fore));
  }
  char backDigit = (back >= 0 && back <= 7) ? static_cast<char>('0' + AnsiColorOf(back)) : '0';
  return std::string{kEsc, '[', intensity, ';', '3', foreDigit, ';', '4', backDigit, 'm'};
}

std::string ConvertColorCodes(Session& s, std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + 16);
  // Codes are replaced left to right, each once; the inserted sequences hold no backquote.
  size_t i = 0;
  while (i < text.size()) {
    size_t code = text.find('`', i);
    if (code == std::string_view::npos || code + 1 == text.size()) {
      converted.append(text.substr(i));
      break;
    }
    converted.append(text.substr(i, code - i));
    s.LastColor = ColorSequence(ColorOfCode(text[code + 1]), 0);
    converted += s.LastColor;
    i = code + 2;
  }
  if (text.size() != 1 && !converted.empty() && converted.back() == '`') converted.pop_back();
  return converted;
}

std::string_view SendColor(Session& s, std::string_view text, std::string& converted) {
  if (s.link.SerialCarrierLost() != 0) ExitDoor(s);
  if (text.find('`') == std::string_view::npos) {
    s.link.SerialSendString(text);
    return text;
  }
  converted = ConvertColorCodes(s, text);
  s.link.SerialSendString(converted);
  return converted;
}

void PrintColor(Session& s, std::string_view text) {
  std::string converted;
  AnsiToScreen(s, SendColor(s, text, converted));
}

void SetColor(Session& s, int fore, int back, int silent) {
  std::string sequence = ColorSequence(fore, back);
  CheckCarrier(s);
  if (silent == 0) PrintColor(s, sequence);
  s.LastColor = std::move(sequence);
}

std::string GotoSequence(int column, int row) {
  if (column < 1 || column > 80 || row < 1 || row > 24) return {};
  // Both numbers have at most two digits here: the sequence is built in place.
  char sequence[8] = {'\x1b', '['};
  size_t length = 2;
  auto put = [&](int value, char after) {
    if (value >= 10) sequence[length++] = static_cast<char>('0' + value / 10);
    sequence[length++] = static_cast<char>('0' + value % 10);
    sequence[length++] = after;
  };
  put(row, ';');
  put(column, 'H');
  return std::string(sequence, length);
}

void GotoXY(Session& s, int column, int row) {
  std::string sequence = GotoSequence(column, row);
  if (sequence.empty()) return;
  CheckCarrier(s);
  PrintColor(s, sequence);
}

void PrintConverted(Session& s, std::string_view bytes) {
  if (s.link.SerialCarrierLost() != 0) ExitDoor(s);
  s.link.SerialSendString(bytes);
  AnsiToScreen(s, bytes);
}

void InputField(Session& s, int width) {
  SetColor(s, 15, 1, 0);
  std::string field(static_cast<size_t>(width > 0 ? width : 0), ' ');
  field.append(field.size(), kBackspace);
  PrintColor(s, field);
}

}  // namespace quilltag

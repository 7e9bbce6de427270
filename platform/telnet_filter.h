#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quilltag {

// Turns the bytes a caller's terminal sends into the bytes the door reads: Enter sent as CR LF
// or CR NUL becomes one CR and, on a telnet connection, telnet commands (IAC ...) are removed
// and IAC IAC is a 255 byte. The state is kept between calls, so a CR at the end of one read
// and its LF at the start of the next are still one Enter, and a command split across reads is
// still removed whole.
class TelnetFilter {
 public:
  explicit TelnetFilter(bool telnetCommands) : telnet_(telnetCommands) {}

  // Appends the decoded form of `in` to `out`.
  void Decode(std::string_view in, std::string& out);

  // Appends `in` to `out` as it goes on the wire: on a telnet connection every 255 is doubled.
  void Encode(std::string_view in, std::string& out) const;

  bool Telnet() const { return telnet_; }

 private:
  enum class State : uint8_t { kData, kIac, kOption, kSub, kSubIac };

  void Data(uint8_t byte, std::string& out);

  bool telnet_;
  State state_ = State::kData;
  // The last data byte was a CR: a LF or NUL right after it belongs to the same Enter. Telnet
  // commands in between do not end the wait.
  bool afterCr_ = false;
};

}  // namespace quilltag

// The telnet input filter fed the same bytes in differently split reads.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/telnet_filter.h"

using namespace quilltag;

namespace {

std::string DecodeWhole(bool telnet, std::string_view bytes) {
  TelnetFilter filter(telnet);
  std::string out;
  filter.Decode(bytes, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool telnet = (data[0] & 1) != 0;
  FuzzedDataProvider input(data + 1, size - 1);
  // The split points come from the end of the input, the bytes read from its start.
  std::vector<size_t> cuts;
  while (cuts.size() < 64 && input.remaining_bytes() > 1 && input.ConsumeBool()) {
    cuts.push_back(input.ConsumeIntegral<uint16_t>());
  }
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  for (size_t& cut : cuts) cut = bytes.empty() ? 0 : cut % (bytes.size() + 1);
  std::sort(cuts.begin(), cuts.end());

  const std::string whole = DecodeWhole(telnet, bytes);

  TelnetFilter split(telnet);
  std::string splitOut;
  size_t from = 0;
  for (size_t cut : cuts) {
    split.Decode(std::string_view(bytes).substr(from, cut - from), splitOut);
    from = cut;
  }
  split.Decode(std::string_view(bytes).substr(from), splitOut);
  fuzz::Expect(splitOut == whole, "reads split anywhere decode to the same bytes");

  TelnetFilter single(telnet);
  std::string singleOut;
  for (char c : bytes) single.Decode(std::string_view(&c, 1), singleOut);
  fuzz::Expect(singleOut == whole, "byte by byte decodes to the same bytes");

  fuzz::Expect(whole.size() <= bytes.size(), "decoding never adds bytes");
  const auto iacs = [](std::string_view text) {
    return std::count(text.begin(), text.end(), '\xff');
  };
  if (iacs(bytes) == 0) {
    // Without an IAC there is no telnet command to remove: telnet or not, the same bytes.
    fuzz::Expect(whole == DecodeWhole(!telnet, bytes), "no IAC, nothing but Enter changes");
  }
  if (telnet) {
    // A 255 reaches the door only as IAC IAC.
    fuzz::Expect(2 * iacs(whole) <= iacs(bytes), "every 255 read came from IAC IAC");
  } else {
    fuzz::Expect(iacs(whole) == iacs(bytes), "without telnet a 255 is data");
  }

  // Whatever goes out encoded comes back as it was (CR aside, which joins the next LF or NUL).
  std::string plain = bytes;
  plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
  TelnetFilter link(telnet);
  std::string wire;
  link.Encode(plain, wire);
  fuzz::Expect(DecodeWhole(telnet, wire) == plain, "encoding then decoding gives the bytes back");
  return 0;
}

#include <ansilove.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>

#include "admin/preview.h"
#include "platform/failure.h"

namespace quilltag::admin {

std::string RenderPng(const std::string& callerBytes) {
  // The renderer draws a backspace as a glyph; a terminal moves the cursor back one column.
  std::string bytes;
  bytes.reserve(callerBytes.size());
  for (char c : callerBytes) {
    if (c == '\b') {
      bytes += "\x1b[D";
    } else {
      bytes += c;
    }
  }
  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) throw DoorFailure("libansilove cannot start");
  options.columns = 80;
  options.bits = 8;
  options.font = ANSILOVE_FONT_CP437;
  options.icecolors = false;
  ctx.buffer = reinterpret_cast<uint8_t*>(bytes.data());
  ctx.length = bytes.size();
  int failed = ansilove_ansi(&ctx, &options);
  std::string png;
  std::string error;
  if (failed == 0) {
    png.assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length));
  } else {
    error = ansilove_error(&ctx);
  }
  // The bytes are ours, not a file the library mapped: it must not unmap them.
  ctx.buffer = static_cast<uint8_t*>(MAP_FAILED);
  ansilove_clean(&ctx);
  if (failed != 0) throw DoorFailure("libansilove cannot draw the screen: " + error);
  return png;
}

}  // namespace quilltag::admin

#pragma once

#include <string>
#include <string_view>

namespace quilltag::admin {

// Puts the content into dir/name in one step: a temporary file beside it is written and renamed
// over the name, so a web server serves the old file or the new, never part of one. The
// file replaced keeps its mode and, where this user may give them, its owner and group; a new
// file is readable by everyone (0644). A name that is there but is no regular file (a folder, a
// symbolic link, a pipe) is refused and left alone. Returns false when the file already held
// exactly this content (then it is not touched). Throws DoorFailure with the reason.
bool PublishFile(const std::string& dir, const std::string& name, std::string_view content);

}  // namespace quilltag::admin

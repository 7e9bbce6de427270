#pragma once

#include <cstdint>
#include <string_view>

#include "store/echo/echo_record.h"
#include "store/wall_record.h"

namespace quilltag {

// The digest of the wall's ten records (the first kWallBytes of the file; bytes past them are
// not the wall's).
uint64_t WallDigest(const WallEntries& entries);
uint64_t WallFileDigest(std::string_view fileBytes);

// Notes in the record the wall about to replace before: written with the record ahead of the
// wall file itself.
void NoteRedo(EchoRecord& record, const WallEntries& before, const WallEntries& after);

// Finishes a step a kill cut short, under the wall's lock, with the wall file's entries: when
// they are still the noted "before", they become the noted "after" and true is returned; when
// they are "after", the note stays (the next step replaces it); when another writer changed
// them since, they stay and the note is dropped.
bool FinishRedo(EchoRecord& record, WallEntries& entries);

}  // namespace quilltag

#pragma once

#include <string>

#include "admin/web_wall.h"

namespace quilltag::admin {

// feed.xml: an Atom feed of the wall's recent postings, newest first, each entry with a stable
// id, its time, the signature as author and the text (colour codes stripped, as logged).
std::string WebFeed(const WebWall& web);

}  // namespace quilltag::admin

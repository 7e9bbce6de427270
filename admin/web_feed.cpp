#include "admin/web_feed.h"

#include "admin/web_text.h"
#include "platform/version.h"

namespace quilltag::admin {

std::string WebFeed(const WebWall& web) {
  std::string wall = "Wall " + std::to_string(web.wallNumber);
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  feed += "  <id>" + XmlEscape(web.feedId) + "</id>\n";
  feed += "  <title>" + XmlEscape(wall) + ": postings</title>\n";
  feed += "  <updated>" + Rfc3339Utc(web.updatedAt) + "</updated>\n";
  feed += "  <link rel=\"alternate\" type=\"text/html\" href=\"index.html\"/>\n";
  feed += "  <generator version=\"" + std::string(kVersion) + "\">QuillTag</generator>\n";
  for (const FeedPosting& posting : web.recent) {
    std::string author = posting.sig.empty() ? "Anonymous" : posting.sig;
    std::string when = Rfc3339Utc(posting.postedAt);
    feed += "  <entry>\n";
    feed += "    <id>" + XmlEscape(posting.id) + "</id>\n";
    feed += "    <title>" + XmlEscape(author + ": " + posting.text) + "</title>\n";
    feed += "    <updated>" + when + "</updated>\n";
    feed += "    <author><name>" + XmlEscape(author) + "</name></author>\n";
    feed += "    <content type=\"text\">" + XmlEscape(posting.text) + "</content>\n";
    feed += "  </entry>\n";
  }
  feed += "</feed>\n";
  return feed;
}

}  // namespace quilltag::admin

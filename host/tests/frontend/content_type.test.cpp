// Content types of static answers, from the served name's extension.
#include <gtest/gtest.h>

#include <string>

#include "local_server/static_files.hpp"

TEST(ContentType, FollowsTheExtensionOfTheLastPathComponent) {
  const std::string octets = "application/octet-stream";
  const std::pair<const char*, std::string> cases[] = {
      {"index.html", "text/html"},
      {"assets/index-D3fUqi-0.js", "text/javascript"},
      {"assets/index-B5xPpf9X.css", "text/css"},
      {"assets/noto-sans-jp-0-wght-normal-ChZwicxE.woff2", "font/woff2"},
      {"INDEX.HTML", "text/html"},  // extensions in any case
      {"assets/Font.WoFf2", "font/woff2"},
      {"archive.tar.js", "text/javascript"},  // the last dot counts
      {"README", octets},
      {".htaccess", octets},  // a leading dot alone is no extension
      {"assets/.css", octets},
      {"name.", octets},
      {"assets.v2/readme", octets},  // a dot in a folder is no extension
      {"data.unknownext", octets},
      {"", octets},
  };
  for (const auto& [name, type] : cases) {
    EXPECT_EQ(quenlark::content_type_for(name), type) << "\"" << name << "\"";
  }
}

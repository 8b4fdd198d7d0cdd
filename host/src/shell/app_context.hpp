#pragma once

#include <string>
#include <vector>

#include "shell/semantic_version.hpp"

namespace quenlark {

// The 32 x 32 application icon as RGBA rows, made at build time.
extern const unsigned char default_window_icon_rgba[4096];
extern const unsigned default_window_icon_width;
extern const unsigned default_window_icon_height;

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct WindowIcon {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgba;
};

// Which windows may call shell commands, and from where. Nothing in this program offers a command
// to pages, and the window's page comes from the loopback server, which is not local content: the
// window's page is granted nothing.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
  bool local_content_only = true;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  WindowIcon default_window_icon;
  Capability capability;
};

// Built once at start; throws std::runtime_error when the configured identity does not parse.
AppContext generate_app_context();

}  // namespace quenlark

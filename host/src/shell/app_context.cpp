/*
 * Fills the application context from the build-time identity constants and icon data. It throws
 * std::runtime_error when the configured version does not parse as a semantic version.
 */
#include "shell/app_context.hpp"

#include <stdexcept>

#include "shell/app_identity.hpp"

namespace quenlark {

AppContext generate_app_context() {
  AppContext context;
  context.config.product_name = identity::product_name;
  context.config.version = identity::version;
  context.config.identifier = identity::identifier;
  context.config.frontend_dist = identity::frontend_dist;
  // Each entry is converted to a std::string whatever the element type of the identity list.
  for (auto icon : identity::bundle_icons) context.config.bundle_icons.emplace_back(icon);

  // Parsed before the package is filled, since PackageInfo holds a SemanticVersion and not the
  // text.
  auto version = parse_semantic_version(identity::version);
  if (!version) throw std::runtime_error("the version " + context.config.version + " is not valid");
  context.package = {std::string(identity::product_name), *version, std::string(identity::authors),
                     std::string(identity::description), std::string(identity::package_name)};

  context.default_window_icon.width = default_window_icon_width;
  context.default_window_icon.height = default_window_icon_height;
  // Copies the whole array: sizeof gives its 4096 bytes, which is 32 x 32 pixels at 4 bytes each.
  context.default_window_icon.rgba.assign(
      default_window_icon_rgba, default_window_icon_rgba + sizeof default_window_icon_rgba);

  context.capability.identifier = identity::capability_identifier;
  for (auto window : identity::capability_windows) context.capability.windows.emplace_back(window);
  for (auto permission : identity::capability_permissions)
    context.capability.permissions.emplace_back(permission);
  context.capability.local_content_only = identity::capability_local_content_only;
  return context;
}

}  // namespace quenlark

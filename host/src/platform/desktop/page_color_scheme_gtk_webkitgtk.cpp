#include "platform/desktop/page_color_scheme_gtk_webkitgtk.hpp"

#include <gtk/gtk.h>

namespace quenlark::platform {
namespace {

constexpr const char* world_name = "quenlark-shell";
constexpr const char* channel_name = "colorScheme";

// Reports "dark" or "light" whenever the scheme in force changes: the root's, each time the page
// sets its theme, and that of a list about to open (its own may differ from the root's). Nothing
// is reported before the page has set its theme: GTK's preference is also what the page reads as
// the system's, and a report from a page still loading would change it before it is read.
constexpr const char* observer_source = R"js((() => {
  const channel = window.webkit.messageHandlers.colorScheme;
  let reported = "";
  const report = (element) => {
    if (!element || !element.isConnected) return;
    const words = getComputedStyle(element).colorScheme.split(/\s+/);
    const scheme = words.includes("dark") && !words.includes("light") ? "dark" : "light";
    if (scheme === reported) return;
    reported = scheme;
    channel.postMessage(scheme);
  };
  new MutationObserver(() => report(document.documentElement)).observe(document.documentElement, {
    attributeFilter: ["data-theme"],
  });
  for (const type of ["mousedown", "keydown"]) {
    document.addEventListener(
      type,
      (event) => {
        if (event.target instanceof HTMLSelectElement) report(event.target);
      },
      true,
    );
  }
})();)js";

void on_color_scheme(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* scheme = jsc_value_to_string(value);
  const gboolean dark = g_strcmp0(scheme, "dark") == 0;
  g_free(scheme);
  GtkSettings* settings = gtk_settings_get_default();
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (current != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace

void follow_page_color_scheme(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::colorScheme", G_CALLBACK(on_color_scheme),
                   nullptr);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, channel_name,
                                                                            world_name))
    return;
  WebKitUserScript* script = webkit_user_script_new_for_world(
      observer_source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world_name, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace quenlark::platform

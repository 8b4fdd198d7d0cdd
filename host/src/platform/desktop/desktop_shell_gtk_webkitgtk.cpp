#include <dirent.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/desktop/desktop_shell.hpp"
#include "platform/desktop/page_color_scheme_gtk_webkitgtk.hpp"
#include "platform/desktop/page_saves_at_close_gtk_webkitgtk.hpp"
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace quenlark::platform {
namespace {

std::map<std::string, GtkWindow*>& windows() {
  static std::map<std::string, GtkWindow*> by_label;
  return by_label;
}

struct Listener {
  std::function<void(const WindowEvent&)> callback;
};

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Listener*>(data)->callback(WindowEvent{WindowEventKind::close_requested});
  return FALSE;  // let the window close
}

void free_listener(gpointer data, GClosure*) { delete static_cast<Listener*>(data); }

void on_destroy(GtkWidget* widget, gpointer) {
  for (auto it = windows().begin(); it != windows().end(); ++it) {
    if (GTK_WIDGET(it->second) == widget) {
      windows().erase(it);
      break;
    }
  }
  if (windows().empty()) gtk_main_quit();
}

const char* label_key = "quenlark-window-label";

// WebKit starts helper processes that inherit every descriptor not marked close-on-exec: an
// inherited listening socket keeps the server's port taken after the program has ended.
void keep_descriptors_from_helpers() {
#ifdef CLOSE_RANGE_CLOEXEC
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return;
  const int own = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd < 3 || fd == own) continue;
    const int flags = fcntl(int(fd), F_GETFD);
    if (flags >= 0) fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(folder);
}

void set_feature(WebKitSettings* settings, const char* identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
      webkit_settings_set_feature_enabled(settings, feature, enabled);
  }
  webkit_feature_list_unref(features);
}

void configure_view(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The page copies by itself when the host cannot, after awaiting the host's answer: by then the
  // click no longer counts as the user's, and WebKit would refuse the write. Reading stays off
  // (that is a setting of its own).
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // A minimised or covered window still runs the session's clock: phases end on time and study
  // is credited every 15 s. WebKit would let a hidden page's timers fire up to a second late.
  set_feature(settings, "HiddenPageDOMTimerThrottling", false);
}

}  // namespace

std::string DesktopWindow::label() const {
  auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window_), label_key));
  return label ? label : "";
}

std::string DesktopWindow::show() const {
  cancel_held_close(GTK_WINDOW(window_));
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

std::string DesktopWindow::set_focus() const {
  guint32 timestamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // Window managers refuse to activate on behalf of a request without a time stamp.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) timestamp = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(GTK_WINDOW(window_), timestamp);
  return {};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> DesktopWindow::inner_size() const {
  // gtk_window_get_size is the logical content size; the allocation would include client-side
  // decoration margins and grow the window at every restart.
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  if (width <= 0 || height <= 0) return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return std::make_pair(static_cast<std::uint32_t>(width * scale),
                        static_cast<std::uint32_t>(height * scale));
}

std::optional<double> DesktopWindow::scale_factor() const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (scale <= 0) return std::nullopt;
  return static_cast<double>(scale);
}

void DesktopWindow::on_window_event(std::function<void(const WindowEvent&)> listener) const {
  g_signal_connect_data(window_, "delete-event", G_CALLBACK(on_delete),
                        new Listener{std::move(listener)}, free_listener, GConnectFlags(0));
}

std::string desktop_init(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return "cannot open the display";
  return {};
}

void set_default_window_icon(unsigned width, unsigned height,
                             const std::vector<unsigned char>& rgba) {
  if (rgba.size() != std::size_t(width) * height * 4) return;
  auto* copy = static_cast<guchar*>(g_memdup2(rgba.data(), rgba.size()));
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, int(width), int(height), int(width) * 4,
      [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

std::pair<std::optional<DesktopWindow>, std::string> build_window(const WindowOptions& options) {
  if (windows().count(options.label))
    return {std::nullopt, "a window labelled " + options.label + " already exists"};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return {std::nullopt, "cannot create a window"};
  g_object_set_data_full(G_OBJECT(window), label_key, g_strdup(options.label.c_str()), g_free);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), int(std::lround(options.width)),
                              int(std::lround(options.height)));

  keep_descriptors_from_helpers();
  GtkWidget* view = webkit_web_view_new();
  // The minimum is on the view, so it bounds the inner area whatever the decorations.
  gtk_widget_set_size_request(view, int(std::ceil(options.min_width)),
                              int(std::ceil(options.min_height)));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
  windows()[options.label] = GTK_WINDOW(window);
  configure_view(WEBKIT_WEB_VIEW(view));
  follow_page_color_scheme(WEBKIT_WEB_VIEW(view));
  hold_close_for_page_saves(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options.url.c_str());
  gtk_widget_show_all(window);
  return {DesktopWindow(GTK_WINDOW(window)), {}};
}

std::optional<DesktopWindow> find_window(const std::string& label) {
  auto it = windows().find(label);
  if (it == windows().end()) return std::nullopt;
  return DesktopWindow(it->second);
}

void run_event_loop(std::function<void()> on_ready) {
  auto* ready = new std::function<void()>(std::move(on_ready));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  gtk_main();
}

}  // namespace quenlark::platform

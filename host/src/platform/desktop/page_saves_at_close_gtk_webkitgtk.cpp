#include "platform/desktop/page_saves_at_close_gtk_webkitgtk.hpp"

#include <cstring>
#include <set>

namespace quenlark::platform {
namespace {

constexpr const char* world_name = "quenlark-close";
// What the page does as it is left: it sends what waits to be saved.
constexpr const char* leave_page_source =
    R"js(window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: false }));)js";

constexpr guint check_every_ms = 20;
// The page runs the leave script once it has handled what came before, such as the press that
// preceded the close. Its first press starts the sound engine, which can hold the page for
// seconds on a busy machine; the press is saved only after that.
constexpr gint64 page_answer_limit_us = 10'000'000;
// Once the page has answered: the release of a click reaches the page only after the press has
// been handled, so a click may still be on its way and send its save a moment later.
constexpr gint64 quiet_for_us = 500'000;
constexpr gint64 requests_limit_us = 2'000'000;

struct PageRequests {
  GtkWidget* window = nullptr;
  std::set<WebKitWebResource*> in_flight;  // each with a reference of ours
  bool closing = false;
  unsigned close_count = 0;  // tells a cancelled close's late answer from the current one's
  bool page_left = false;
  guint check_source = 0;
  gint64 close_requested_at = 0;
  gint64 page_left_at = 0;
  gint64 quiet_since = 0;  // 0: a request was on its way at the last check
};

const char* data_key = "quenlark-page-requests";

void forget(PageRequests* requests, WebKitWebResource* resource) {
  if (requests->in_flight.erase(resource) == 0) return;
  g_signal_handlers_disconnect_by_data(resource, requests);
  g_object_unref(resource);
}

void free_requests(gpointer data) {
  auto* requests = static_cast<PageRequests*>(data);
  while (!requests->in_flight.empty()) forget(requests, *requests->in_flight.begin());
  delete requests;
}

void on_resource_finished(WebKitWebResource* resource, gpointer data) {
  forget(static_cast<PageRequests*>(data), resource);
}

void on_resource_load_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                              gpointer data) {
  auto* requests = static_cast<PageRequests*>(data);
  if (!requests->in_flight.insert(resource).second) return;
  g_object_ref(resource);
  // Also emitted after a failure.
  g_signal_connect(resource, "finished", G_CALLBACK(on_resource_finished), requests);
}

// An event stream is answered at once and never finishes: it is nothing to wait for.
bool is_stream(WebKitWebResource* resource) {
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  if (!response) return false;
  const char* type = webkit_uri_response_get_mime_type(response);
  return type && std::strcmp(type, "text/event-stream") == 0;
}

bool requests_on_their_way(const PageRequests& requests) {
  for (WebKitWebResource* resource : requests.in_flight) {
    if (!is_stream(resource)) return true;
  }
  return false;
}

gboolean check_requests(gpointer data) {
  auto* requests = static_cast<PageRequests*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool wait_on = requests->page_left
                           ? now - requests->page_left_at < requests_limit_us
                           : now - requests->close_requested_at < page_answer_limit_us;
  if (wait_on) {
    if (!requests->page_left || requests_on_their_way(*requests)) {
      requests->quiet_since = 0;
      return G_SOURCE_CONTINUE;
    }
    if (requests->quiet_since == 0) requests->quiet_since = now;
    if (now - requests->quiet_since < quiet_for_us) return G_SOURCE_CONTINUE;
  }
  requests->check_source = 0;
  gtk_widget_destroy(requests->window);
  return G_SOURCE_REMOVE;
}

struct LeaveScript {
  GtkWidget* window;  // with a reference of ours: the window outlives the answer
  unsigned close_count;
};

void on_page_left(GObject* view, GAsyncResult* result, gpointer data) {
  auto* script = static_cast<LeaveScript*>(data);
  // A page that could not run the script (none loaded, its process gone) has nothing to send.
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
    g_object_unref(value);
  auto* requests =
      static_cast<PageRequests*>(g_object_get_data(G_OBJECT(script->window), data_key));
  if (requests && requests->closing && requests->close_count == script->close_count) {
    requests->page_left = true;
    requests->page_left_at = g_get_monotonic_time();
  }
  g_object_unref(script->window);
  delete script;
}

// Runs after the window's other close-request handlers (the size is saved while it still shows).
gboolean on_close_requested(GtkWidget* window, GdkEvent*, gpointer view) {
  auto* requests = static_cast<PageRequests*>(g_object_get_data(G_OBJECT(window), data_key));
  if (!requests) return FALSE;
  if (requests->closing) return TRUE;
  requests->closing = true;
  requests->close_count++;
  requests->page_left = false;
  requests->quiet_since = 0;
  requests->close_requested_at = g_get_monotonic_time();
  gtk_widget_hide(window);
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view), leave_page_source, -1, world_name, nullptr, nullptr, on_page_left,
      new LeaveScript{GTK_WIDGET(g_object_ref(window)), requests->close_count});
  // Only this source destroys the window, so the window and its data outlive it.
  requests->check_source = g_timeout_add(check_every_ms, check_requests, requests);
  return TRUE;
}

}  // namespace

bool cancel_held_close(GtkWindow* window) {
  auto* requests = static_cast<PageRequests*>(g_object_get_data(G_OBJECT(window), data_key));
  if (!requests || !requests->closing || requests->check_source == 0) return false;
  g_source_remove(requests->check_source);
  requests->check_source = 0;
  requests->closing = false;
  return true;
}

void hold_close_for_page_saves(GtkWindow* window, WebKitWebView* view) {
  auto* requests = new PageRequests;
  requests->window = GTK_WIDGET(window);
  g_object_set_data_full(G_OBJECT(window), data_key, requests, free_requests);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), requests);
  g_signal_connect_after(window, "delete-event", G_CALLBACK(on_close_requested), view);
}

}  // namespace quenlark::platform

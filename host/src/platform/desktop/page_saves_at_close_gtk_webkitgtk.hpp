#pragma once
// The process ends with its window, and its server with it: a save the page sent just before the
// close, or the one it sends as it is hidden, would be cut off on its way. The close is held,
// with the window already hidden, until the page's requests have been answered, for a moment
// at most.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quenlark::platform {

// Call when the view is built, before it loads, so that every request of the page is followed.
void hold_close_for_page_saves(GtkWindow* window, WebKitWebView* view);

// A window asked to show while its close is held (the program launched again meanwhile) stays:
// the close is called off. True when there was one to call off.
bool cancel_held_close(GtkWindow* window);

}  // namespace quenlark::platform

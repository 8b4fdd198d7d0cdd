#pragma once
// GTK draws a web view's drop-down lists with its own theme, not the page's: the page's colour
// scheme is carried over to GTK's dark-theme preference so an opened list matches the page.

#include <webkit2/webkit2.h>

namespace quenlark::platform {

// Call before the view loads. The observer runs in a script world of its own, so the page's own
// scripts can reach neither it nor its message channel.
void follow_page_color_scheme(WebKitWebView* view);

}  // namespace quenlark::platform

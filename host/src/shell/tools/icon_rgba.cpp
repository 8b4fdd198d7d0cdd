// Build tool: decodes a PNG to 8-bit RGBA rows (top to bottom, no padding) and writes them as a C++
// array, so the executable carries the window icon without decoding it at start.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s icon.png output.cpp\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!pixbuf) {
    std::fprintf(stderr, "cannot decode %s: %s\n", argv[1], error->message);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  // Only 8-bit samples with at least three channels are handled; the loop below reads three colour
  // bytes per pixel, plus a fourth when there is alpha.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
    std::fprintf(stderr, "%s: unexpected pixel format\n", argv[1]);
    return 1;
  }
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Rows may be padded, so each row starts at y * stride rather than at y * width * channels.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated at build time from the 32 x 32 application icon.\n"
         "#include \"shell/app_context.hpp\"\n\n"
         "namespace quenlark {\n\n"
         "const unsigned char default_window_icon_rgba["
      << width * height * 4 << "] = {";
  for (int y = 0; y < height; ++y) {
    out << "\n ";
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      // Four values are always written per pixel. Without alpha the fourth is 255, so the declared
      // size width * height * 4 also holds for RGB input; for example, a 32 x 32 RGB icon gives
      // 4096 values.
      for (int c = 0; c < 4; ++c) out << ' ' << int(c < 3 ? p[c] : (alpha ? p[3] : 255)) << ',';
    }
  }
  out << "\n};\nconst unsigned default_window_icon_width = " << width
      << ";\nconst unsigned default_window_icon_height = " << height
      << ";\n\n}  // namespace quenlark\n";
  g_object_unref(pixbuf);
  // A failed open or any failed write leaves the stream bad, and that becomes exit status 1.
  return out ? 0 : 1;
}

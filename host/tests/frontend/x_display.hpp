#pragma once
// A private X server for clipboard tests, and the clipboard read back through xclip.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::test {

class XDisplay {
 public:
  XDisplay() = default;
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Starts Xvfb on a display number no other test session holds; false with `error()` on failure.
  bool start();
  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

  // The clipboard's text, or nullopt when nothing owns it or xclip did not answer in time.
  std::optional<std::string> clipboard() const;
  // Takes the clipboard with this text (xclip keeps it until another program takes it).
  bool set_clipboard(std::string_view text) const;

 private:
  bool start_once(std::chrono::steady_clock::time_point deadline, int& from);

  pid_t pid_ = -1;
  std::string name_;
  std::string error_;
};

}  // namespace quenlark::test

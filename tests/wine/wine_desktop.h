#pragma once
// A desktop for the Windows window under wine: a virtual X display (Xvfb) of the test's own
// with a window manager (openbox, for frames and focus), and real input through xdotool.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A program running in the background in a process group of its own, output to a file;
// ended with its group when the object goes.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& outputFile, int passFd = -1);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  pid_t pid() const { return pid_; }
  // Whether it still runs; its exit status once it has ended (-1 while it runs or after a signal).
  bool Running();
  // Waits up to timeoutMs for its end: true when it has ended.
  bool WaitForEnd(int timeoutMs);
  int exitCode() const { return exitCode_; }
  void Stop();

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  bool ended_ = false;
};

class WineDesktop {
 public:
  WineDesktop();  // starts the display and the window manager; error() says what failed
  ~WineDesktop();
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }  // ":N"

  // The environment entries that put a program on this display.
  std::vector<std::string> Env() const;

  // Runs xdotool with args on this display; its standard output.
  std::string Xdo(const std::vector<std::string>& args) const;
  // The id of a visible window whose title is exactly title, waiting up to timeoutMs; "" if none.
  std::string WaitForWindow(const std::string& title, int timeoutMs) const;
  // Whether a visible window with exactly this title exists now.
  bool HasWindow(const std::string& title) const;
  // Waits up to timeoutMs until no visible window has this title.
  bool WaitUntilGone(const std::string& title, int timeoutMs) const;
  // Gives window the focus, then presses each key (xdotool names: "ctrl+q", "Return", "Down").
  void Keys(const std::string& window, const std::vector<std::string>& keys) const;
  // Types text into the window that has the focus.
  void Type(const std::string& text) const;

 private:
  std::string error_;
  std::string display_;
  std::string runtime_;  // the display's log files
  Background* xvfb_ = nullptr;
  Background* wm_ = nullptr;
};

// Waits up to timeoutMs for check() to hold, looking every 50 ms.
bool WaitUntil(int timeoutMs, const std::function<bool()>& check);

// A shell in a tmux pane of its own server (a socket of its own, so that tests run side by
// side), for driving the built zempo as a person would: typing, keys by name, the pane's text
// and colours, tmux's view of the terminal's modes. Every wait polls with a bound, and the
// server is killed when the pane goes.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/scripted_host.h"

namespace tmux_test {

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a command and gives its standard output.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
  pclose(pipe);
  return out;
}

inline bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// A 24-bit colour as PaneCell holds it, apart from the 256 numbered ones.
constexpr int kRgbColour = 0x1000000;

// One cell of a captured pane: its text and what tmux says of its colours: 0 to 255 a
// numbered colour, kRgbColour + 0xRRGGBB a 24-bit one, -1 the terminal's default colour.
struct PaneCell {
  std::string glyph;
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool line_drawing = false;  // shown from the VT100 line-drawing set
};

using PaneRow = std::vector<PaneCell>;

inline void ApplySgr(const std::string& parameters, PaneCell& pen) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (char c : parameters + ";") {
    if (c == ';') {
      numbers.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    }
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 0) {
      const bool line_drawing = pen.line_drawing;
      pen = PaneCell{};
      pen.line_drawing = line_drawing;
    } else if (n == 1) {
      pen.bold = true;
    } else if (n == 22) {
      pen.bold = false;
    } else if (n == 5) {
      pen.blink = true;
    } else if (n == 25) {
      pen.blink = false;
    } else if (n == 7) {
      pen.reverse = true;
    } else if (n == 27) {
      pen.reverse = false;
    } else if (n >= 30 && n <= 37) {
      pen.foreground = n - 30;
    } else if (n == 39) {
      pen.foreground = -1;
    } else if (n >= 40 && n <= 47) {
      pen.background = n - 40;
    } else if (n == 49) {
      pen.background = -1;
    } else if (n >= 90 && n <= 97) {
      pen.foreground = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      pen.background = n - 100 + 8;
    } else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
      (n == 38 ? pen.foreground : pen.background) = numbers[i + 2];
      i += 2;
    } else if ((n == 38 || n == 48) && i + 4 < numbers.size() && numbers[i + 1] == 2) {
      (n == 38 ? pen.foreground : pen.background) =
          kRgbColour + (numbers[i + 2] << 16) + (numbers[i + 3] << 8) + numbers[i + 4];
      i += 4;
    }
  }
}

// The cells of `capture-pane -e` output, row by row.
inline std::vector<PaneRow> ParseCapture(const std::string& text) {
  std::vector<PaneRow> rows(1);
  PaneCell pen;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') ApplySgr(text.substr(i + 2, end - i - 2), pen);
      i = end + 1;
    } else if (c == 0x1B && i + 2 < text.size() && text[i + 1] == '(') {
      pen.line_drawing = text[i + 2] == '0';
      i += 3;
    } else if (c == 0x0E || c == 0x0F) {
      pen.line_drawing = c == 0x0E;
      ++i;
    } else {
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      PaneCell cell = pen;
      cell.glyph = text.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

inline std::string RowText(const PaneRow& row) {
  std::string text;
  for (const PaneCell& cell : row) text += cell.glyph;
  return text;
}

inline std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// How the pane is expected to show the PC's sixteen colours.
enum class PanePalette {
  kAnsi,       // the terminal's own sixteen
  kAnsiEight,  // the terminal's own eight, bright ones as bold
  kPc256,      // the nearest of the 256 to the PC's colours
  kPcRgb,      // the PC's colours in 24 bits
};

class TmuxPane {
 public:
  // A pane of `width` × `height` running bash with TERM=`term` and LC_ALL=`locale`, and
  // `environment` (such as "COLORTERM=truecolor"); COLORTERM and NO_COLOR of the tests' own
  // environment do not reach it.
  explicit TmuxPane(const std::string& term = "xterm-256color", const std::string& locale = "C.UTF-8",
                    int width = 80, int height = 25, const std::string& environment = "") {
    static int count = 0;
    socket_ = "zemporal-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (environment.find("COLORTERM=truecolor") != std::string::npos) {
      palette_ = PanePalette::kPcRgb;
    } else if (term.find("256color") != std::string::npos) {
      palette_ = PanePalette::kPc256;
    }
    const std::string shell = "env -u COLORTERM -u NO_COLOR TERM=" + term + " LC_ALL=" + locale + " " + environment +
                              " PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile";
    Tmux("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
         Quote(shell) + " \\; set-option -g status off \\; set-option -g remain-on-exit off");
    WaitFor([](const std::string& screen) { return screen.find("$ ") != std::string::npos; });
  }

  ~TmuxPane() { Tmux("kill-server"); }

  // The colours zempo draws in on this pane's terminal.
  PanePalette palette() const { return palette_; }

  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // tmux with this pane's socket; gives what it printed.
  std::string Tmux(const std::string& arguments) const {
    return Output("LC_ALL=C.UTF-8 TERM=xterm-256color tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null");
  }

  // Types text literally (no key names).
  void Type(const std::string& text) const { Tmux("send-keys -l -- " + Quote(text)); }
  // Presses keys by tmux's names: "Enter", "F7", "C-Left", "M-F5", "BSpace".
  void Press(const std::string& key) const { Tmux("send-keys " + key); }
  // Types a shell command and Enter.
  void Command(const std::string& command) const {
    Type(command);
    Press("Enter");
  }

  std::string Screen() const { return Tmux("capture-pane -p -N"); }
  std::vector<PaneRow> Cells(int history = 0) const {
    return ParseCapture(Tmux("capture-pane -p -e -N" + (history > 0 ? " -S -" + std::to_string(history) : "")));
  }
  // A tmux format about the pane, e.g. "#{alternate_on}".
  std::string Query(const std::string& format) const {
    std::string value = Tmux("display-message -p " + Quote(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void Resize(int width, int height) const {
    Tmux("resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
  }

  // Polls until `ready` holds for the pane's text, at most `timeout_ms`.
  bool WaitFor(const std::function<bool(const std::string&)>& ready, int timeout_ms = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (ready(Screen())) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }
  bool WaitForText(const std::string& text, int timeout_ms = 10000) const {
    return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; },
                   timeout_ms);
  }
  bool WaitForQuery(const std::string& format, const std::string& value, int timeout_ms = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (Query(format) == value) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

  // Runs `command` in the shell and ends the line with a marker that tells its exit code.
  // WaitForExit then waits for that marker; the command line itself never shows it whole.
  void Start(const std::string& command) {
    ++runs_;
    Command("clear; " + command + "; echo \"exit-" + std::to_string(runs_) + "\"\"=$?\"");
  }
  // The exit code of the last Start, or -1 if it did not end in time.
  int WaitForExit(int timeout_ms = 10000) const {
    const std::string marker = "exit-" + std::to_string(runs_) + "=";
    int code = -1;
    WaitFor(
        [&](const std::string& screen) {
          const std::string lines = "\n" + screen;
          const size_t at = lines.find("\n" + marker);
          if (at == std::string::npos) return false;
          code = std::atoi(lines.c_str() + at + 1 + marker.size());
          return true;
        },
        timeout_ms);
    return code;
  }

 private:
  std::string socket_;
  int runs_ = 0;
  PanePalette palette_ = PanePalette::kAnsi;
};

}  // namespace tmux_test

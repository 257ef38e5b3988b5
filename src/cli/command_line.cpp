#include "cli/command_line.h"

#include <getopt.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/halt.h"

namespace {

bool IsNegativeNumber(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' && std::isdigit(static_cast<unsigned char>(arg[1]));
}

// getopt writes its messages to stderr; for the time of the parse stderr is a text in memory,
// so that the caller decides where they go (the tests' stream, or the real standard error)
// and can make them safe to show.
class CapturedStderr {
 public:
  CapturedStderr() {
    capture_ = open_memstream(&buffer_, &size_);
    if (capture_ != nullptr) {
      saved_ = stderr;
      stderr = capture_;
    }
  }
  ~CapturedStderr() { Release(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  bool active() const { return capture_ != nullptr; }

  std::string Release() {
    if (capture_ == nullptr) return {};
    stderr = saved_;
    std::fclose(capture_);
    capture_ = nullptr;
    std::string text(buffer_, size_);
    std::free(buffer_);
    buffer_ = nullptr;
    return text;
  }

 private:
  FILE* capture_ = nullptr;
  FILE* saved_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
};

// The first line of getopt's messages, control bytes shown and not obeyed.
std::string FirstLine(const std::string& text) {
  const size_t end = text.find('\n');
  return PrintableText(end == std::string::npos ? text : text.substr(0, end));
}

}  // namespace

CommandLine ParseCommandLine(const char* program, std::span<const CommandOption> table,
                             const std::vector<std::string>& args) {
  CommandLine line;
  // getopt moves the pointers about (operands go behind the options); each is known by its
  // address. A negative number stands in as a placeholder that getopt takes for an operand.
  static char placeholder_text[] = "0";
  std::vector<std::string> storage(args);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  std::string name = program;
  argv.push_back(name.data());
  std::unordered_map<const char*, size_t> origin;
  std::vector<std::string> placeholders;
  placeholders.reserve(args.size());
  for (size_t i = 0; i < storage.size(); ++i) {
    char* pointer = storage[i].data();
    if (IsNegativeNumber(storage[i])) {
      placeholders.push_back(placeholder_text);
      pointer = placeholders.back().data();
    }
    origin[pointer] = i;
    argv.push_back(pointer);
  }
  argv.push_back(nullptr);

  std::string letters;
  std::vector<option> longs;
  for (size_t k = 0; k < table.size(); ++k) {
    const CommandOption& entry = table[k];
    if (entry.letter != 0) {
      letters += entry.letter;
      if (entry.takes_value) letters += ':';
    }
    const int has_arg = entry.value_optional ? optional_argument : entry.takes_value ? required_argument : no_argument;
    longs.push_back(option{entry.name, has_arg, nullptr, static_cast<int>(256 + k)});
  }
  longs.push_back(option{nullptr, 0, nullptr, 0});

  // A value is the argument itself when getopt took a whole argument for it (perhaps one that
  // stood in for a negative number), else the rest of the argument it was attached to.
  auto value_of = [&](const char* value) -> std::string {
    if (value == nullptr) return {};
    const auto found = origin.find(value);
    return found != origin.end() ? args[found->second] : std::string(value);
  };

  const int argc = static_cast<int>(argv.size() - 1);
  CapturedStderr captured;
  opterr = captured.active() ? 1 : 0;
  optind = 0;  // a whole new scan
  for (;;) {
    const int c = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    size_t index = table.size();
    if (c >= 256) {
      index = static_cast<size_t>(c - 256);
    } else if (c != '?' && c != ':') {
      for (size_t k = 0; k < table.size(); ++k) {
        if (table[k].letter == c) index = k;
      }
    }
    if (index >= table.size()) {
      const std::string message = FirstLine(captured.Release());
      line.problem = message.empty() ? std::string(program) + ": wrong option" : message;
      return line;
    }
    const bool valued = table[index].takes_value || table[index].value_optional;
    line.options.push_back({index, valued ? value_of(optarg) : std::string()});
  }
  for (int i = optind; i < argc; ++i) line.operands.push_back(value_of(argv[static_cast<size_t>(i)]));
  return line;
}

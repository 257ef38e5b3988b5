/*
 * Wraps terminfo's lookups so that a missing capability and a name of the wrong kind give the same
 * answer: nullptr, false or -1. The lookups read the library's current entry, so
 * BeginTerminfoCheck or curses must have set one up first.
 */
#include "platform/terminal/terminfo.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cstring>

TerminfoLookup BeginTerminfoCheck(const char* term, int fd) {
  int status = 0;
  // Given a status pointer, setupterm returns its error instead of printing a message and exiting.
  if (setupterm(term, fd, &status) == OK) return TerminfoLookup::kFound;
  return status == 0 ? TerminfoLookup::kUnknownType : TerminfoLookup::kNoDatabase;
}

void EndTerminfoCheck() { del_curterm(cur_term); }

const char* TerminfoString(const char* name) {
  char* value = tigetstr(name);
  // tigetstr gives (char*)-1 for a name that is no string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

bool TerminfoFlag(const char* name) { return tigetflag(name) > 0; }

int TerminfoNumber(const char* name) {
  const int value = tigetnum(name);
  return value >= 0 ? value : -1;
}

bool TerminfoHas(const char* name) {
  return TerminfoFlag(name) || TerminfoNumber(name) >= 0 || TerminfoString(name) != nullptr;
}

const char* TerminfoWithParameter(const char* capability, int parameter) {
  return capability == nullptr ? nullptr : tiparm(capability, parameter);
}

bool TerminalAddressable() { return TerminfoString("cup") != nullptr && !TerminfoFlag("hc"); }

void AppendUnpadded(std::string& out, const char* capability) {
  if (capability == nullptr) return;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        // The loop's ++p then steps past the '>': "a$<5>b" gives "ab".
        p = end;
        continue;
      }
    }
    out += *p;
  }
}

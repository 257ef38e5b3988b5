// The terminal's terminfo entry: the one place that asks it. Every question is about the
// entry curses set up last (the one being checked before curses starts, or curses' own).
#pragma once

#include <string>

// What looking up TERM's entry gave, before curses starts.
enum class TerminfoLookup {
  kFound,
  kUnknownType,  // the database has no such entry
  kNoDatabase,   // no terminfo database to look in
};

// Sets up `term`'s entry for `fd` for the questions below; EndTerminfoCheck lets go of it
// again before curses starts with its own.
TerminfoLookup BeginTerminfoCheck(const char* term, int fd);
void EndTerminfoCheck();

// A string capability, or nullptr where the entry has none.
const char* TerminfoString(const char* name);
// A boolean capability that is there and true.
bool TerminfoFlag(const char* name);
// A numeric capability, or -1 where the entry has none.
int TerminfoNumber(const char* name);
// True when the entry names `name` in any of the three kinds (RGB is a flag for some
// terminals, a number or a string for others).
bool TerminfoHas(const char* name);

// `capability` with its one parameter filled in (as for DECSCUSR's shape), or nullptr.
const char* TerminfoWithParameter(const char* capability, int parameter);

// The terminal can place its cursor anywhere: it has cursor addressing and is no hard copy.
bool TerminalAddressable();

// Appends a capability's bytes without its padding ("$<5>"), which only tputs understands; for
// bytes written without curses (nothing for nullptr).
void AppendUnpadded(std::string& out, const char* capability);

/*
 * Each ending signal restores the terminal and is then raised again under its default action,
 * while the size and stop handlers only set flags that TakeResize and TakeStopRequest read and
 * clear. Install keeps the earlier actions in g_signals, and RemoveTerminalSignals puts back just
 * those marked installed. StopAsJobControlWants swaps the SIGTSTP handler out for the length of
 * the stop.
 */
#include "platform/terminal/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/terminal_restore.h"

namespace {

// The signals whose default action ends the process (with or without a core), but for SIGKILL,
// which nobody can catch; the real-time signals are added at run time.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Signal numbers index the arrays directly, so slot 0 stays unused and Install turns away 128 and
// above.
constexpr int kSignalSlots = 128;

struct SignalState {
  volatile sig_atomic_t resized;
  volatile sig_atomic_t stop_requested;
  bool installed[kSignalSlots];
  struct sigaction previous[kSignalSlots];
};

SignalState g_signals;

void OnEndingSignal(int signal_number) {
  RestoreTerminalNow();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // A signal is blocked while its own handler runs, so without this the raise would only leave it
  // pending.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
}

void OnResize(int) { g_signals.resized = 1; }
void OnStop(int) { g_signals.stop_requested = 1; }

// Installs `handler` for `signal_number` unless the parent made it ignored. No SA_RESTART: a key
// wait wakes up and acts.
void Install(int signal_number, void (*handler)(int)) {
  // Installing twice would save our own handler as the previous action, and removal would then put
  // that back.
  if (signal_number <= 0 || signal_number >= kSignalSlots || g_signals.installed[signal_number]) return;
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) != 0) return;
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal_number, &action, &g_signals.previous[signal_number]) != 0) return;
  g_signals.installed[signal_number] = true;
}

}  // namespace

void InstallTerminalSignals() {
  // Cleared before the handlers go in, so that a signal arriving straight afterwards is not lost.
  g_signals.resized = 0;
  g_signals.stop_requested = 0;
  for (int signal_number : kEndingSignals) Install(signal_number, OnEndingSignal);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    Install(signal_number, OnEndingSignal);
  }
  Install(SIGWINCH, OnResize);
  Install(SIGTSTP, OnStop);
}

void RemoveTerminalSignals() {
  for (int signal_number = 1; signal_number < kSignalSlots; ++signal_number) {
    if (!g_signals.installed[signal_number]) continue;
    sigaction(signal_number, &g_signals.previous[signal_number], nullptr);
    g_signals.installed[signal_number] = false;
  }
}

bool TakeResize() {
  // Several size changes between two calls set the same flag and give a single true.
  if (!g_signals.resized) return false;
  g_signals.resized = 0;
  return true;
}

bool TakeStopRequest() {
  if (!g_signals.stop_requested) return false;
  g_signals.stop_requested = 0;
  return true;
}

void StopAsJobControlWants(bool whole_job) {
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop_default, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  if (whole_job) {
    // Process group 0 means the caller's own group, so this process is stopped as well.
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  sigaction(SIGTSTP, &ours, nullptr);
  // A request flagged before the stop has now been served; left set, it would stop the program
  // again.
  g_signals.stop_requested = 0;
}

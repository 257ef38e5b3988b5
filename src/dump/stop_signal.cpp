#include "dump/stop_signal.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace {

// Atomic, not only volatile: the export's threads read it while the signal's handler writes it
// on the writing thread, and a volatile sig_atomic_t is safe only within the one thread.
// (Lock-free, so that the handler may store it.)
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void NoteStop(int signal) { g_stop_signal.store(signal, std::memory_order_relaxed); }

}  // namespace

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  // Not restarted: a write blocked on a reader that takes nothing returns, so that the run can
  // see the stop (the output waits a little for a reader that is still reading). The next
  // signal has the default effect.
  action.sa_flags = SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return g_stop_signal.load(std::memory_order_relaxed); }

void BlockStopSignals(bool block, sigset_t* before) {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  if (block) {
    pthread_sigmask(SIG_BLOCK, &stops, before);
  } else {
    pthread_sigmask(SIG_SETMASK, before, nullptr);
  }
}

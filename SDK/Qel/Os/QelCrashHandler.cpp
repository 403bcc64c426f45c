// The crash handler runs on an alternate stack, so that a stack overflow can
// still be reported, and then passes the signal on to whatever handled it
// before: a previous handler is called, the default action is restored and
// the signal raised again.
#include "Os/Private/QelStackTracePrivate.h"
#include "Os/QelStackTrace.h"

#include <csignal>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr QelSizeT kTraceBytes = 10000;
constexpr QelUint kTraceFrames = 50;
constexpr QelSizeT kAlternateStackBytes = 64 * 1024;

QelCrashHandlerCallback callback = nullptr;
// Only the first crash is reported; a race of two crashing threads may report both.
volatile sig_atomic_t reportPending = 1;
struct sigaction previousActions[sizeof kSignals / sizeof kSignals[0]];
alignas(16) char alternateStack[kAlternateStackBytes];
bool alternateStackSet = false;
char trace[kTraceBytes];

QelSizeT IndexOf(int signal) {
  QelSizeT i = 0;
  while (kSignals[i] != signal) ++i;
  return i;
}

void Report() {
  if (reportPending == 0 || callback == nullptr) return;
  if (QelStackTraceGetInSignal_(trace, sizeof trace, kTraceFrames, "\n") != nullptr) callback(trace);
  reportPending = 0;
}

void PassOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = previousActions[IndexOf(signal)];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler == SIG_IGN) {
    return;
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
  } else {
    // The default action ends the process: for a fault when the instruction
    // runs again, for a raised signal now.
    std::signal(signal, SIG_DFL);
    raise(signal);
  }
}

void Handle(int signal, siginfo_t* info, void* context) {
  Report();
  PassOn(signal, info, context);
}

bool IsOwnAction(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &Handle;
}

// The alternate stack serves the thread that installs the handler first;
// other threads handle crashes on their own stacks.
void InstallActions() {
  if (!alternateStackSet) {
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    alternateStackSet = sigaltstack(&stack, nullptr) == 0;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = &Handle;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (QelSizeT i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    // Installing over our own handler keeps what it passes on to, which
    // would otherwise become the handler itself.
    struct sigaction replaced;
    sigaction(kSignals[i], &action, &replaced);
    if (!IsOwnAction(replaced)) previousActions[i] = replaced;
  }
}

}  // namespace

QelBool QelCrashHandlerInstall(QelCrashHandlerCallback crashCallback) {
  callback = crashCallback;
  InstallActions();
  return true;
}

QelBool QelCrashHandlerReinstall(void) {
  InstallActions();
  return true;
}

#include "Os/QelCom.h"

#include "Os/QelLog.h"
#include "Platform/QelPlatformComApartment.h"

#include <cstdlib>
#include <cstring>

namespace {

QelInt logCategory = -1;
// Guards constructed and not yet destructed by this thread.
thread_local QelInt guardCount = 0;

const char* ModeName(QelComMode mode) {
  return mode == QEL_COMMODE_Single ? "COINIT_APARTMENTTHREADED" : "COINIT_MULTITHREADED";
}

QelPlatformComResult Initialize(QelComMode mode) {
  return QelPlatformComInitialize(mode == QEL_COMMODE_Single  ? QEL_PLATFORMCOMMODE_SingleThreaded
                                  : mode == QEL_COMMODE_Multi ? QEL_PLATFORMCOMMODE_MultiThreaded
                                                              : -1);
}

// The Single and Multi guards: the thread must be in that mode already, and
// the reference that confirms it becomes the guard's.
QelComGuard* ConstructInMode(QelComGuard* guard, QelComMode mode, const char* function) {
  switch (const QelPlatformComResult result = Initialize(mode)) {
    case QEL_PLATFORMCOMRESULT_AlreadyInitialized: return guard;
    case QEL_PLATFORMCOMRESULT_Initialized:
      QelPlatformComUninitialize();
      QelLogPrintf(QEL_LOGLEVEL_Error, logCategory, __FILE_NAME__, __LINE__, function,
                   "The current thread is not initialized to a COM apartment mode.  The thread's COM apartment mode "
                   "must be initialized to %s.  See CoInitializeEx in Microsoft's COM Reference Guide for details.",
                   ModeName(mode));
      return nullptr;
    case QEL_PLATFORMCOMRESULT_ChangedMode:
      QelLogPrintf(QEL_LOGLEVEL_Error, logCategory, __FILE_NAME__, __LINE__, function,
                   "The current thread is initialized to the wrong COM apartment mode.  Change the thread's COM "
                   "apartment mode to %s.  See CoInitializeEx in Microsoft's COM Reference Guide for details.",
                   ModeName(mode));
      return nullptr;
    default:
      QelLogPrintf(QEL_LOGLEVEL_Error, logCategory, __FILE_NAME__, __LINE__, function,
                   "Failed to initialize the current thread's COM apartment mode (error=%u).",
                   static_cast<QelUint>(result));
      return nullptr;
  }
}

QelComGuard* Counted(QelComGuard* guard) {
  if (guard != nullptr) ++guardCount;
  return guard;
}

}  // namespace

QelBool QelComInitialize(void) {
  logCategory = QelLogRegisterCategory("QelCom", "Microsoft COM apartment mode handling");
  return true;
}

void QelComUninitialize(void) { logCategory = -1; }

QelBool QelComEnter(QelComMode mode) {
  switch (const QelPlatformComResult result = Initialize(mode)) {
    case QEL_PLATFORMCOMRESULT_Initialized:
    case QEL_PLATFORMCOMRESULT_AlreadyInitialized: return true;
    case QEL_PLATFORMCOMRESULT_ChangedMode:
      QEL_LOG(QEL_LOGLEVEL_Error, logCategory,
              "The current thread is already initialized to a different COM apartment mode.  See CoInitializeEx in "
              "Microsoft's COM Reference Guide for details.");
      return false;
    default:
      QEL_LOG(QEL_LOGLEVEL_Error, logCategory,
              "Failed to initialize the current thread's COM apartment mode (error=%u).", static_cast<QelUint>(result));
      return false;
  }
}

void QelComLeave(void) {
  QelPlatformComUninitialize();
  if (guardCount != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, logCategory,
            "QelComLeave executed with %d QelComGuard's still outstanding (missing QelComGuardDestruct calls?).",
            guardCount);
  }
}

QelBool QelComIsInitialized(void) { return QelPlatformComIsInitialized(); }

QelComGuard* QelComGuardConstructSingle(QelComGuard* guard) {
  return ConstructInMode(guard, QEL_COMMODE_Single, __func__);
}

QelComGuard* QelComGuardConstructMulti(QelComGuard* guard) {
  return ConstructInMode(guard, QEL_COMMODE_Multi, __func__);
}

QelComGuard* QelComGuardConstructAny(QelComGuard* guard) {
  if (QelComIsInitialized()) return guard;
  QEL_LOG(QEL_LOGLEVEL_Error, logCategory,
          "The current thread is not initialized to a COM apartment mode. See CoInitializeEx in Microsoft's COM "
          "Reference Guide for details.");
  return nullptr;
}

QelComGuard* QelComGuardConstructWithMode(QelComGuard* guard, QelComMode mode) {
  guard->any = mode == QEL_COMMODE_Any;
  switch (mode) {
    case QEL_COMMODE_Single: return Counted(QelComGuardConstructSingle(guard));
    case QEL_COMMODE_Multi: return Counted(QelComGuardConstructMulti(guard));
    case QEL_COMMODE_Any: return Counted(QelComGuardConstructAny(guard));
  }
  return nullptr;
}

QelComGuard* QelComGuardConstruct(QelComGuard* guard) {
  const char* mode = std::getenv("ZOKET_COM_MODE");
  if (mode != nullptr && std::strcmp(mode, "any") == 0) return QelComGuardConstructWithMode(guard, QEL_COMMODE_Any);
  if (mode != nullptr && std::strcmp(mode, "single") == 0) {
    return QelComGuardConstructWithMode(guard, QEL_COMMODE_Single);
  }
  return QelComGuardConstructWithMode(guard, QEL_COMMODE_Multi);
}

void QelComGuardDestruct(QelComGuard* guard) {
  if (!guard->any) QelPlatformComUninitialize();
  if (guardCount == 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, logCategory,
            "The current thread called QelComGuardDestruct more times than QelComGuardConstruct[WithMode].");
    return;
  }
  --guardCount;
}

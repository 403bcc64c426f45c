#include "Platform/QelPlatformComApartment.h"

namespace {

struct Apartment {
  int mode;
  int references;  // 0: the thread is in no apartment
};

thread_local Apartment apartment = {QEL_PLATFORMCOMMODE_MultiThreaded, 0};

}  // namespace

QelPlatformComResult QelPlatformComInitialize(int mode) {
  if (mode != QEL_PLATFORMCOMMODE_SingleThreaded && mode != QEL_PLATFORMCOMMODE_MultiThreaded) {
    return QEL_PLATFORMCOMRESULT_InvalidArgument;
  }
  if (apartment.references == 0) {
    apartment = {mode, 1};
    return QEL_PLATFORMCOMRESULT_Initialized;
  }
  if (apartment.mode != mode) return QEL_PLATFORMCOMRESULT_ChangedMode;
  ++apartment.references;
  return QEL_PLATFORMCOMRESULT_AlreadyInitialized;
}

void QelPlatformComUninitialize(void) {
  if (apartment.references > 0) --apartment.references;
}

bool QelPlatformComIsInitialized(void) { return apartment.references > 0; }

// The JSON module's start and stop: its log category.
#include "Json/Private/QelJsonPrivate.h"

#include "Os/QelLog.h"

namespace {

QelInt useCount = 0;
QelInt logCategory = -1;

}  // namespace

namespace qel::json {

QelInt LogCategory() { return logCategory; }

}  // namespace qel::json

QelBool QelJsonInitialize(void) {
  if (useCount == 0) {
    logCategory = QelLogRegisterCategory("QelJson", "JSON Parser");
    if (logCategory < 0) return false;
  }
  ++useCount;
  return true;
}

void QelJsonUninitialize(void) {
  if (useCount > 0 && --useCount == 0) logCategory = -1;
}

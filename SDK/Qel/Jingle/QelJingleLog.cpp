#include "Jingle/Private/QelJingleLog.h"

namespace qel::jingle {

QelInt SignalingCategory() {
  const QelInt found = QelLogCategoryFind("QelSignaling");
  return found >= 0 ? found : QelLogRegisterCategory("QelSignaling", "Call and conference signalling");
}

}  // namespace qel::jingle

#include "ScipSignaling/QelScipSignalingModule.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Scip/QelScipModule.h"
#include "ScipSignaling/Private/QelScipSignalingLog.h"
#include "Signaling/QelSignalingModule.h"

namespace {

QelInt useCount = 0;
QelInt signalingCategory = -1;
QelInt sessionDialogCategory = -1;

QelBool FindCategories() {
  signalingCategory = QelLogCategoryFind("QelSignaling");
  sessionDialogCategory = QelLogRegisterCategory("QelScipSessionDialog", "SCIP Session Dialog");
  return signalingCategory >= 0 && sessionDialogCategory >= 0;
}

void ForgetCategories() { signalingCategory = sessionDialogCategory = -1; }

const QelModuleTableEntry kModuleTable[] = {
    {QelSignalingInitialize, QelSignalingUninitialize},
    {QelScipBindingInitialize, QelScipBindingUninitialize},
    {FindCategories, ForgetCategories},
};

}  // namespace

namespace qel::scip {

QelInt SignalingCategory() { return signalingCategory; }
QelInt SessionDialogCategory() { return sessionDialogCategory; }

}  // namespace qel::scip

QelBool QelScipSignalingInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelScipSignalingUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

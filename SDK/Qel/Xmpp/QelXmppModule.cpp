#include "Xmpp/QelXmppModule.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Signaling/QelSignalingModule.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppJid.h"

#include <iterator>

namespace {

QelInt xmppModuleUseCount = 0;
QelInt xmppSignalingCategory = -1;

QelBool XmppModuleFindCategories() {
  xmppSignalingCategory = QelLogCategoryFind("QelSignaling");
  return xmppSignalingCategory >= 0;
}

void XmppModuleForgetCategories() { xmppSignalingCategory = -1; }

constexpr QelModuleTableEntry kXmppModuleTable[] = {
    {&QelSignalingInitialize, &QelSignalingUninitialize},
    {&QelXmppJidInitialize, &QelXmppJidUninitialize},
    {&XmppModuleFindCategories, &XmppModuleForgetCategories},
};

}  // namespace

namespace qel::xmpp {

QelInt SignalingCategory() { return xmppSignalingCategory; }

}  // namespace qel::xmpp

QelBool QelXmppInitialize(void) {
  return QelModuleInitialize(kXmppModuleTable, std::size(kXmppModuleTable), &xmppModuleUseCount);
}

void QelXmppUninitialize(void) {
  QelModuleUninitialize(kXmppModuleTable, std::size(kXmppModuleTable), &xmppModuleUseCount);
}

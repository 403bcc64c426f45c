#include "Turn/QelTurnDataIndication.h"

#include "Ice/QelStunMessage.h"

QelTurnDataIndicationStatus QelTurnDataIndicationParse(const QelStunMessage* indication,
                                                       QelTurnDataIndicationView* view) {
  *view = QelTurnDataIndicationView{nullptr, nullptr, 0};
  for (const QelStunAttribute* attribute = indication->attributes.begin; attribute != indication->attributes.end;
       ++attribute) {
    if (attribute->type == QEL_STUN_ATTRIBUTE_DATA) {
      view->data = &attribute->value;
    } else if (attribute->type == QEL_STUN_ATTRIBUTE_XOR_PEER_ADDRESS) {
      view->peer = QelStunAttributeGetAddress(attribute);
    } else if (QelStunAttributeIsUnknownComprehensionRequired(attribute->type)) {
      view->unsupportedType = attribute->type;
      return QEL_TURNDATAINDICATIONSTATUS_Unsupported;
    }
  }
  if (view->data == nullptr) return QEL_TURNDATAINDICATIONSTATUS_NoData;
  if (view->peer == nullptr) return QEL_TURNDATAINDICATIONSTATUS_NoPeer;
  return QEL_TURNDATAINDICATIONSTATUS_Ok;
}

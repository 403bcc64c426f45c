// Reading a DATA indication: the relayed bytes and the peer that sent them.
#pragma once

#include "Ice/QelStunMessage.h"
#include "Net/QelSocketAddress.h"
#include "Os/QelDataBuffer.h"
#include "Types/QelTypes.h"

enum QelTurnDataIndicationStatus : QelInt {
  QEL_TURNDATAINDICATIONSTATUS_Ok = 0,
  QEL_TURNDATAINDICATIONSTATUS_Unsupported = 1,  // a comprehension-required attribute it does not know
  QEL_TURNDATAINDICATIONSTATUS_NoData = 2,
  QEL_TURNDATAINDICATIONSTATUS_NoPeer = 3,
};

struct QelTurnDataIndicationView {
  const QelDataBuffer* data;  // the DATA attribute's value, inside the message
  const QelSocketAddress* peer;
  QelUint16 unsupportedType;  // with QEL_TURNDATAINDICATIONSTATUS_Unsupported
};

QelTurnDataIndicationStatus QelTurnDataIndicationParse(const QelStunMessage* indication,
                                                       QelTurnDataIndicationView* view);

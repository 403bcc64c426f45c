// What the receiver's sources share.
#pragma once

#include "MediaSession/QelClientReceiver.h"

namespace qel::client {

inline QelClientReceiver* ReceiverFromOwner(QelDecoderPlugInOwner* owner) {
  return reinterpret_cast<QelClientReceiver*>(owner);
}

QelUint ReceiverPrimarySsrc(const QelClientReceiver* receiver);
// Runs a feedback operation on the receiver's connection; 0 without one.
QelUint ReceiverFeedback(QelClientReceiver* receiver, QelClientReceiverFeedback operation, QelUint value = 0,
                         QelUint end = 0);

extern const QelDecoderPlugInOwnerFunctions kReceiverOwnerFunctions;

}  // namespace qel::client

#define QEL_CLIENT_RECEIVER_LOG(level, ...) QEL_CLIENT_LOG(QEL_CLIENTLOG_Receiver, (level), __VA_ARGS__)

#include "MediaSession/QelClientMediaSessionSourceMaps.h"

#include "Os/QelElementTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelUnorderedDefine.h"

QEL_PLAIN_ELEMENT(QelClientSenderPtr)
QEL_PLAIN_ELEMENT(QelClientReceiverPtr)

QEL_UNORDERED_DEFINE(QelString, QelClientSenderPtr)
QEL_UNORDERED_DEFINE(QelString, QelClientReceiverPtr)
QEL_UNORDERED_DEFINE(QelUint, QelClientSenderPtr)
QEL_UNORDERED_DEFINE(QelUint, QelClientReceiverPtr)

QelUint QelClientMediaSessionSsrcHash(const QelUint* ssrc) { return *ssrc; }

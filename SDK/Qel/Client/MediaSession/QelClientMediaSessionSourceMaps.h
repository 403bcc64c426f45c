// The session's four ways to its senders and receivers: by a source's id
// (from the signalling layer) and by every SSRC a source uses on the wire.
// Values are plain pointers; every entry owns one reference of what it points
// to, which the session takes on insertion and gives back on removal. The map
// operations take no lock: the local maps live under the session's
// local-source lock, the remote maps under its remote-source lock.
#pragma once

#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelUnordered.h"

struct QelClientSender;
struct QelClientReceiver;
typedef QelClientSender* QelClientSenderPtr;
typedef QelClientReceiver* QelClientReceiverPtr;

QEL_PAIR_DECLARE(QelString, QelClientSenderPtr)
QEL_LIST_DECLARE(QelPair_QelString__QelClientSenderPtr)
QEL_UNORDERED_DECLARE(QelString, QelClientSenderPtr)

QEL_PAIR_DECLARE(QelString, QelClientReceiverPtr)
QEL_LIST_DECLARE(QelPair_QelString__QelClientReceiverPtr)
QEL_UNORDERED_DECLARE(QelString, QelClientReceiverPtr)

QEL_PAIR_DECLARE(QelUint, QelClientSenderPtr)
QEL_LIST_DECLARE(QelPair_QelUint__QelClientSenderPtr)
QEL_UNORDERED_DECLARE(QelUint, QelClientSenderPtr)

QEL_PAIR_DECLARE(QelUint, QelClientReceiverPtr)
QEL_LIST_DECLARE(QelPair_QelUint__QelClientReceiverPtr)
QEL_UNORDERED_DECLARE(QelUint, QelClientReceiverPtr)

// An SSRC is spread well enough on its own: it hashes to itself.
QelUint QelClientMediaSessionSsrcHash(const QelUint* ssrc);

// The IP precedence of one media type's packets: one value per RTP packet
// class (the sender decides what each class means) and one for RTCP. -1
// leaves the socket's setting as it is.
#pragma once

#include "Types/QelTypes.h"

constexpr QelInt QEL_MEDIACONNECTIONPRECEDENCE_UNSET = -1;

struct QelMediaConnectionPrecedence {
  QelInt rtpClass0;
  QelInt rtpClass1;
  QelInt rtpClass2;
  QelInt rtcp;
};

QelMediaConnectionPrecedence* QelMediaConnectionPrecedenceConstructDefault(QelMediaConnectionPrecedence* precedence);
QelMediaConnectionPrecedence* QelMediaConnectionPrecedenceConstruct(QelMediaConnectionPrecedence* precedence,
                                                                    QelInt rtpClass0, QelInt rtpClass1,
                                                                    QelInt rtpClass2, QelInt rtcp);
QelMediaConnectionPrecedence* QelMediaConnectionPrecedenceConstructCopy(QelMediaConnectionPrecedence* precedence,
                                                                        const QelMediaConnectionPrecedence* source);
void QelMediaConnectionPrecedenceDestruct(QelMediaConnectionPrecedence* precedence);

#include "MediaSession/QelMediaConnectionPrecedence.h"

QelMediaConnectionPrecedence* QelMediaConnectionPrecedenceConstructDefault(QelMediaConnectionPrecedence* precedence) {
  return QelMediaConnectionPrecedenceConstruct(precedence, QEL_MEDIACONNECTIONPRECEDENCE_UNSET,
                                               QEL_MEDIACONNECTIONPRECEDENCE_UNSET, QEL_MEDIACONNECTIONPRECEDENCE_UNSET,
                                               QEL_MEDIACONNECTIONPRECEDENCE_UNSET);
}

QelMediaConnectionPrecedence* QelMediaConnectionPrecedenceConstruct(QelMediaConnectionPrecedence* precedence,
                                                                    QelInt rtpClass0, QelInt rtpClass1,
                                                                    QelInt rtpClass2, QelInt rtcp) {
  precedence->rtpClass0 = rtpClass0;
  precedence->rtpClass1 = rtpClass1;
  precedence->rtpClass2 = rtpClass2;
  precedence->rtcp = rtcp;
  return precedence;
}

QelMediaConnectionPrecedence* QelMediaConnectionPrecedenceConstructCopy(QelMediaConnectionPrecedence* precedence,
                                                                        const QelMediaConnectionPrecedence* source) {
  *precedence = *source;
  return precedence;
}

void QelMediaConnectionPrecedenceDestruct(QelMediaConnectionPrecedence*) {}

// RTP header extensions of a media description (RFC 5285) with the
// direction each is used in, and the answer to an offered list.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

enum QelMediaDirection : QelInt {
  QEL_MEDIADIRECTION_SendRecv = 0,
  QEL_MEDIADIRECTION_Inactive = 1,
  QEL_MEDIADIRECTION_RecvOnly = 2,
  QEL_MEDIADIRECTION_SendOnly = 3,
};

struct QelMediaExtensionHeader {
  QelString uri;
  QelInt id;  // 1 to 14 in the one-byte form
  QelMediaDirection direction;
};
QEL_VECTOR_DECLARE(QelMediaExtensionHeader)

// Inactive until its direction is set. Null without memory.
QelMediaExtensionHeader* QelMediaExtensionHeaderConstruct(QelMediaExtensionHeader* header, const char* uri, QelInt id,
                                                          QelAllocator* allocator);
QelMediaExtensionHeader* QelMediaExtensionHeaderConstructCopy(QelMediaExtensionHeader* header,
                                                              const QelMediaExtensionHeader* source);
QelMediaExtensionHeader* QelMediaExtensionHeaderAssign(QelMediaExtensionHeader* header,
                                                       const QelMediaExtensionHeader* source);
void QelMediaExtensionHeaderDestruct(QelMediaExtensionHeader* header);
QelMediaDirection QelMediaExtensionHeaderGetDirection(const QelMediaExtensionHeader* header);
QelBool QelMediaExtensionHeaderSetDirection(QelMediaExtensionHeader* header, QelMediaDirection direction);

// Whether the list holds the entry's URI, ASCII case folded.
QelBool QelVector_QelMediaExtensionHeaderContainsUri(const QelVector_QelMediaExtensionHeader* list,
                                                     const QelMediaExtensionHeader* entry);
// Turns the supported list into the answer to the offered one: entries not
// offered are dropped, and a one-way direction is turned to face the offerer.
void QelVector_QelMediaExtensionHeaderAnswer(QelVector_QelMediaExtensionHeader* list,
                                             const QelVector_QelMediaExtensionHeader* offered);

// Payload formats of a media description: (payload type, codec) entries and
// the two hash maps that find a codec by its payload type and a payload type
// by its codec, plus the ordered codec map the media session numbers codecs
// with. Codec handles in entries are shared with their source.
#pragma once

#include "Media/QelMediaCodec.h"
#include "Os/QelList.h"
#include "Os/QelOrdered.h"
#include "Os/QelPair.h"
#include "Os/QelUnordered.h"

struct QelPayloadFormat {
  QelInt payloadType;
  QelMediaCodec codec;
};
QEL_VECTOR_DECLARE(QelPayloadFormat)

QEL_PAIR_DECLARE(QelInt, QelMediaCodec)
QEL_LIST_DECLARE(QelPair_QelInt__QelMediaCodec)
QEL_UNORDERED_DECLARE(QelInt, QelMediaCodec)

QEL_PAIR_DECLARE(QelMediaCodec, QelInt)
QEL_LIST_DECLARE(QelPair_QelMediaCodec__QelInt)
QEL_UNORDERED_DECLARE(QelMediaCodec, QelInt)

// Keyed by QelMediaCodecLess. The media session knows it as the plain map of
// codecs to numbers.
QEL_ORDERED_MAP_DECLARE(QelMediaCodec, QelInt)
typedef QelOrderedMap_QelMediaCodec__QelInt QelMap_QelMediaCodec__QelInt;

// The hash of a payload type: the number itself.
QelUint QelPayloadTypeHash(const QelInt* payloadType);

// Walks the entries in their list order: the first codec bound to the
// payload type, or null.
const QelMediaCodec* QelPayloadTypeListFind(const QelUnordered_QelInt__QelMediaCodec* map, QelInt payloadType);
// The payload type of the first entry whose codec is Equal to the given one;
// 255 (never a valid payload type) when none.
QelInt QelPayloadTypeListFindPayloadType(const QelUnordered_QelInt__QelMediaCodec* map, const QelMediaCodec* codec);

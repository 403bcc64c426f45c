// Codec handles as elements and keys of the container families: copies share
// the body, and equality and order compare the formats, not the bodies.
#pragma once

#include "Media/QelMediaCodec.h"
#include "Os/QelSharedPtrTraits.h"

template <>
struct qel::ElementTraits<QelMediaCodec>
    : qel::SharedPtrElementTraits<QelMediaCodec, QelWeakPtr_QelMediaCodecImpl, QelMediaCodecImpl> {
  static bool Equal(const QelMediaCodec* a, const QelMediaCodec* b) { return QelMediaCodecEqual(a, b); }
  static bool Less(const QelMediaCodec* a, const QelMediaCodec* b) { return QelMediaCodecLess(a, b); }
};

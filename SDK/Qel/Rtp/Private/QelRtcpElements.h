// Element operations of the RTCP records' vectors, shared by the vector
// instantiations and the kinds that work on the vectors directly.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelStringTraits.h"
#include "Os/QelVectorT.h"
#include "Rtp/QelRtcpSubpacket.h"

QEL_PLAIN_ELEMENT(QelRtcpReportBlock)
QEL_PLAIN_ELEMENT(QelRtcpRtpfbTmmbrEntry)
QEL_PLAIN_ELEMENT(QelRtcpPsfbSliEntry)
QEL_PLAIN_ELEMENT(QelRtcpPsfbFirEntry)
QEL_PLAIN_ELEMENT(QelRtcpPsfbTstrEntry)
QEL_PLAIN_ELEMENT(QelRtcpPsfbTstnEntry)
QEL_PLAIN_ELEMENT(QelRtcpShowParameter)

template <>
struct qel::ElementTraits<QelRtcpSdesItem> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpSdesItem* destination, const QelRtcpSdesItem* source) {
    destination->type = source->type;
    return QelStringConstructCopy(&destination->text, &source->text) != nullptr;
  }
  static bool Assign(QelRtcpSdesItem* destination, const QelRtcpSdesItem* source) {
    destination->type = source->type;
    return QelStringAssign(&destination->text, &source->text) != nullptr;
  }
  static void Destruct(QelRtcpSdesItem* item) { QelRtcpSdesItemDestruct(item); }
};

template <>
struct qel::ElementTraits<QelRtcpSdesChunk> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpSdesChunk* destination, const QelRtcpSdesChunk* source) {
    destination->ssrc = source->ssrc;
    return QelVector_QelRtcpSdesItemConstructCopy(&destination->items, &source->items) != nullptr;
  }
  static bool Assign(QelRtcpSdesChunk* destination, const QelRtcpSdesChunk* source) {
    destination->ssrc = source->ssrc;
    return QelVector_QelRtcpSdesItemAssign(&destination->items, &source->items) != nullptr;
  }
  static void Destruct(QelRtcpSdesChunk* chunk) { QelRtcpSdesChunkDestruct(chunk); }
};

template <>
struct qel::ElementTraits<QelRtcpPsfbAfbLirEntry> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpPsfbAfbLirEntry* destination, const QelRtcpPsfbAfbLirEntry* source) {
    destination->ssrc = source->ssrc;
    destination->layerIndex = source->layerIndex;
    destination->payloadType = source->payloadType;
    return QelStringConstructCopy(&destination->data, &source->data) != nullptr;
  }
  static bool Assign(QelRtcpPsfbAfbLirEntry* destination, const QelRtcpPsfbAfbLirEntry* source) {
    destination->ssrc = source->ssrc;
    destination->layerIndex = source->layerIndex;
    destination->payloadType = source->payloadType;
    return QelStringAssign(&destination->data, &source->data) != nullptr;
  }
  static void Destruct(QelRtcpPsfbAfbLirEntry* entry) { QelRtcpPsfbAfbLirEntryDestruct(entry); }
};

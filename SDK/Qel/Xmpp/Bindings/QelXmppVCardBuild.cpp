#include "Xmpp/Bindings/QelXmppVCardBuild.h"

namespace {

// `Holder` made by `construct` from an image group of the two texts (the
// group is dropped afterwards, the holder keeping its own reference).
template <class Group, class Holder, class MakeGroup, class DropGroup, class Construct>
Holder* QelXmppVCardBuildWithImage(Holder* x, const char* type, const char* binval, QelAllocator* allocator,
                                   MakeGroup makeGroup, DropGroup dropGroup, Construct construct) {
  Group group;
  if (makeGroup(&group, type, binval, allocator) == nullptr) {
    QelXsdHandleClear(QEL_XSDGEN_H(x));
    return nullptr;
  }
  Holder* built = construct(x, &group, allocator);
  dropGroup(&group);
  return built;
}

// The body of a handle that `construct` builds.
template <class Record, class Handle, class Construct>
Record* QelXmppVCardBuildBody(const QelXsdGenRecord* model, QelAllocator* allocator, Construct construct) {
  Handle x;
  if (construct(&x) == nullptr) return nullptr;
  return static_cast<Record*>(QelXsdGenTakeBody(QEL_XSDGEN_H(&x), model, allocator));
}

}  // namespace

QelXmppLOGO* QelXmppLOGOConstructWithS0CStr(QelXmppLOGO* x, const char* type, const char* binval,
                                            QelAllocator* allocator) {
  return QelXmppVCardBuildWithImage<QelXmppLOGOGroup>(x, type, binval, allocator,
                                                      QelXmppLOGOGroupConstructWithMembersCStr,
                                                      QelXmppLOGOGroupDestruct, QelXmppLOGOConstructWithS0);
}

QelXmppPHOTO* QelXmppPHOTOConstructWithS0CStr(QelXmppPHOTO* x, const char* type, const char* binval,
                                              QelAllocator* allocator) {
  return QelXmppVCardBuildWithImage<QelXmppPHOTOGroup>(x, type, binval, allocator,
                                                       QelXmppPHOTOGroupConstructWithMembersCStr,
                                                       QelXmppPHOTOGroupDestruct, QelXmppPHOTOConstructWithS0);
}

QelXmppLOGOContent* QelXmppLOGOContentConstructWithS0CStr(QelXmppLOGOContent* x, const char* type, const char* binval,
                                                          QelAllocator* allocator) {
  return QelXmppVCardBuildWithImage<QelXmppLOGOGroup>(x, type, binval, allocator,
                                                      QelXmppLOGOGroupConstructWithMembersCStr,
                                                      QelXmppLOGOGroupDestruct, QelXmppLOGOContentConstructWithS0);
}

QelXmppPHOTOContent* QelXmppPHOTOContentConstructWithS0CStr(QelXmppPHOTOContent* x, const char* type,
                                                            const char* binval, QelAllocator* allocator) {
  return QelXmppVCardBuildWithImage<QelXmppPHOTOGroup>(x, type, binval, allocator,
                                                       QelXmppPHOTOGroupConstructWithMembersCStr,
                                                       QelXmppPHOTOGroupDestruct, QelXmppPHOTOContentConstructWithS0);
}

QelXsdRecord_QelXmppLOGOContent* QelXmppLOGOContentBodyNewWithS0CStr(const char* type, const char* binval,
                                                                     QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppLOGOContent, QelXmppLOGOContent>(
      &QelXsdModel_QelXmppLOGOContent, allocator,
      [&](QelXmppLOGOContent* x) { return QelXmppLOGOContentConstructWithS0CStr(x, type, binval, allocator); });
}

QelXsdRecord_QelXmppPHOTOContent* QelXmppPHOTOContentBodyNewWithS0CStr(const char* type, const char* binval,
                                                                       QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppPHOTOContent, QelXmppPHOTOContent>(
      &QelXsdModel_QelXmppPHOTOContent, allocator,
      [&](QelXmppPHOTOContent* x) { return QelXmppPHOTOContentConstructWithS0CStr(x, type, binval, allocator); });
}

QelXsdRecord_QelXmppLOGO* QelXmppLOGOBodyNewWithS0CStr(const char* type, const char* binval, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppLOGO, QelXmppLOGO>(
      &QelXsdModel_QelXmppLOGO, allocator,
      [&](QelXmppLOGO* x) { return QelXmppLOGOConstructWithS0CStr(x, type, binval, allocator); });
}

QelXsdRecord_QelXmppPHOTO* QelXmppPHOTOBodyNewWithS0CStr(const char* type, const char* binval,
                                                         QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppPHOTO, QelXmppPHOTO>(
      &QelXsdModel_QelXmppPHOTO, allocator,
      [&](QelXmppPHOTO* x) { return QelXmppPHOTOConstructWithS0CStr(x, type, binval, allocator); });
}

QelXsdRecord_QelXmppLOGO* QelXmppLOGOBodyNewWithEXTVALCStr(const char* extval, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppLOGO, QelXmppLOGO>(
      &QelXsdModel_QelXmppLOGO, allocator,
      [&](QelXmppLOGO* x) { return QelXmppLOGOConstructWithEXTVALCStr(x, extval, allocator); });
}

QelXsdRecord_QelXmppPHOTO* QelXmppPHOTOBodyNewWithEXTVALCStr(const char* extval, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppPHOTO, QelXmppPHOTO>(
      &QelXsdModel_QelXmppPHOTO, allocator,
      [&](QelXmppPHOTO* x) { return QelXmppPHOTOConstructWithEXTVALCStr(x, extval, allocator); });
}

QelXsdRecord_QelXmppSOUND* QelXmppSOUNDBodyNewWithPHONETICCStr(const char* phonetic, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppSOUND, QelXmppSOUND>(
      &QelXsdModel_QelXmppSOUND, allocator,
      [&](QelXmppSOUND* x) { return QelXmppSOUNDConstructWithPHONETICCStr(x, phonetic, allocator); });
}

QelXsdRecord_QelXmppSOUND* QelXmppSOUNDBodyNewWithBINVALCStr(const char* binval, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppSOUND, QelXmppSOUND>(
      &QelXsdModel_QelXmppSOUND, allocator,
      [&](QelXmppSOUND* x) { return QelXmppSOUNDConstructWithBINVALCStr(x, binval, allocator); });
}

QelXsdRecord_QelXmppSOUND* QelXmppSOUNDBodyNewWithEXTVALCStr(const char* extval, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppSOUND, QelXmppSOUND>(
      &QelXsdModel_QelXmppSOUND, allocator,
      [&](QelXmppSOUND* x) { return QelXmppSOUNDConstructWithEXTVALCStr(x, extval, allocator); });
}

QelXsdRecord_QelXmppCLASS* QelXmppCLASSRecordCreatePUBLIC(const QelXmppPUBLIC* flag, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppCLASS, QelXmppCLASS>(
      &QelXsdModel_QelXmppCLASS, allocator,
      [&](QelXmppCLASS* x) { return QelXmppCLASSConstructPUBLIC(x, flag, allocator); });
}

QelXsdRecord_QelXmppCLASS* QelXmppCLASSRecordCreatePRIVATE(const QelXmppPRIVATE* flag, QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppCLASS, QelXmppCLASS>(
      &QelXsdModel_QelXmppCLASS, allocator,
      [&](QelXmppCLASS* x) { return QelXmppCLASSConstructPRIVATE(x, flag, allocator); });
}

QelXsdRecord_QelXmppCLASS* QelXmppCLASSRecordCreateCONFIDENTIAL(const QelXmppCONFIDENTIAL* flag,
                                                                QelAllocator* allocator) {
  return QelXmppVCardBuildBody<QelXsdRecord_QelXmppCLASS, QelXmppCLASS>(
      &QelXsdModel_QelXmppCLASS, allocator,
      [&](QelXmppCLASS* x) { return QelXmppCLASSConstructCONFIDENTIAL(x, flag, allocator); });
}

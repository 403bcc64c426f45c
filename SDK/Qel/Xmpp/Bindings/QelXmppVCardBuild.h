// Cards' media properties built from texts: a logo's or photo's image from
// its TYPE and BINVAL texts, and bodies (records without a handle, for the
// ConstructFromRecord family) holding one alternative of a logo, photo,
// sound or class. Each returns null, leaving nothing built, when something cannot be
// made.
#pragma once

#include "Xmpp/Bindings/QelXmppVCard.h"

QelXmppLOGO* QelXmppLOGOConstructWithS0CStr(QelXmppLOGO* x, const char* type, const char* binval,
                                            QelAllocator* allocator);
QelXmppPHOTO* QelXmppPHOTOConstructWithS0CStr(QelXmppPHOTO* x, const char* type, const char* binval,
                                              QelAllocator* allocator);
QelXmppLOGOContent* QelXmppLOGOContentConstructWithS0CStr(QelXmppLOGOContent* x, const char* type, const char* binval,
                                                          QelAllocator* allocator);
QelXmppPHOTOContent* QelXmppPHOTOContentConstructWithS0CStr(QelXmppPHOTOContent* x, const char* type,
                                                            const char* binval, QelAllocator* allocator);
QelXsdRecord_QelXmppLOGOContent* QelXmppLOGOContentBodyNewWithS0CStr(const char* type, const char* binval,
                                                                     QelAllocator* allocator);
QelXsdRecord_QelXmppPHOTOContent* QelXmppPHOTOContentBodyNewWithS0CStr(const char* type, const char* binval,
                                                                       QelAllocator* allocator);
QelXsdRecord_QelXmppLOGO* QelXmppLOGOBodyNewWithS0CStr(const char* type, const char* binval, QelAllocator* allocator);
QelXsdRecord_QelXmppPHOTO* QelXmppPHOTOBodyNewWithS0CStr(const char* type, const char* binval, QelAllocator* allocator);
QelXsdRecord_QelXmppLOGO* QelXmppLOGOBodyNewWithEXTVALCStr(const char* extval, QelAllocator* allocator);
QelXsdRecord_QelXmppPHOTO* QelXmppPHOTOBodyNewWithEXTVALCStr(const char* extval, QelAllocator* allocator);
QelXsdRecord_QelXmppSOUND* QelXmppSOUNDBodyNewWithPHONETICCStr(const char* phonetic, QelAllocator* allocator);
QelXsdRecord_QelXmppSOUND* QelXmppSOUNDBodyNewWithBINVALCStr(const char* binval, QelAllocator* allocator);
QelXsdRecord_QelXmppSOUND* QelXmppSOUNDBodyNewWithEXTVALCStr(const char* extval, QelAllocator* allocator);
QelXsdRecord_QelXmppCLASS* QelXmppCLASSRecordCreatePUBLIC(const QelXmppPUBLIC* flag, QelAllocator* allocator);
QelXsdRecord_QelXmppCLASS* QelXmppCLASSRecordCreatePRIVATE(const QelXmppPRIVATE* flag, QelAllocator* allocator);
QelXsdRecord_QelXmppCLASS* QelXmppCLASSRecordCreateCONFIDENTIAL(const QelXmppCONFIDENTIAL* flag,
                                                                QelAllocator* allocator);

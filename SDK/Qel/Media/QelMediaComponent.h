// The transport components (RTP, RTCP) of a media description with the SRTP
// protection of their packets and their candidate addresses.
#pragma once

#include "Net/QelTransportAddress.h"
#include "Os/QelString.h"

enum QelMediaComponentKind : QelInt {
  QEL_MEDIACOMPONENTKIND_Rtp = 0,
  QEL_MEDIACOMPONENTKIND_Rtcp = 1,
};

struct QelMediaAuthentication {
  QelString method;   // "SHA-1"
  QelString mode;     // "HMAC"; meaningful only with modePresent
  QelUint keyLength;  // bits
  QelUint tagLength;  // bits
  QelInt modePresent;
  QelAllocator* allocator;
};

struct QelMediaEncryption {
  QelString method;  // "AES"
  QelString mode;    // "CM"; meaningful only with modePresent
  QelInt modePresent;
  QelUint keyLength;  // bits
  QelAllocator* allocator;
};

struct QelMediaComponent {
  QelMediaComponentKind kind;
  QelMediaAuthentication* authentication;  // owned; null when unauthenticated
  QelMediaEncryption* encryption;          // owned; null when unencrypted
  // The candidate transport addresses in order.
  QelVector_QelTransportAddress addresses;
  QelAllocator* allocator;
};
QEL_VECTOR_DECLARE(QelMediaComponent)

QelMediaAuthentication* QelMediaAuthenticationConstruct(QelMediaAuthentication* record, const char* method,
                                                        QelAllocator* allocator);
QelMediaAuthentication* QelMediaAuthenticationConstructCopy(QelMediaAuthentication* record,
                                                            const QelMediaAuthentication* source);
QelMediaAuthentication* QelMediaAuthenticationAssign(QelMediaAuthentication* record,
                                                     const QelMediaAuthentication* source);
void QelMediaAuthenticationDestruct(QelMediaAuthentication* record);
QelBool QelMediaAuthenticationSetMethod(QelMediaAuthentication* record, const char* method);
QelBool QelMediaAuthenticationSetMode(QelMediaAuthentication* record, const char* mode);
void QelMediaAuthenticationSetKeyLength(QelMediaAuthentication* record, QelUint bits);
void QelMediaAuthenticationSetTagLength(QelMediaAuthentication* record, QelUint bits);

QelMediaEncryption* QelMediaEncryptionConstruct(QelMediaEncryption* record, const char* method,
                                                QelAllocator* allocator);
QelMediaEncryption* QelMediaEncryptionConstructCopy(QelMediaEncryption* record, const QelMediaEncryption* source);
QelMediaEncryption* QelMediaEncryptionAssign(QelMediaEncryption* record, const QelMediaEncryption* source);
void QelMediaEncryptionDestruct(QelMediaEncryption* record);
QelBool QelMediaEncryptionSetMethod(QelMediaEncryption* record, const char* method);
QelBool QelMediaEncryptionSetMode(QelMediaEncryption* record, const char* mode);
void QelMediaEncryptionSetKeyLength(QelMediaEncryption* record, QelUint bits);

// No authentication, no encryption; the addresses copied when given.
QelMediaComponent* QelMediaComponentConstruct(QelMediaComponent* component, QelMediaComponentKind kind,
                                              const QelVector_QelTransportAddress* addresses, QelAllocator* allocator);
QelMediaComponent* QelMediaComponentConstructCopy(QelMediaComponent* component, const QelMediaComponent* source);
// Each protection record is assigned, created or freed to match the source.
QelMediaComponent* QelMediaComponentAssign(QelMediaComponent* component, const QelMediaComponent* source);
void QelMediaComponentDestruct(QelMediaComponent* component);
// Creates the record when missing, else replaces its method; a null mode
// keeps the earlier one. False without memory.
QelBool QelMediaComponentSetAuthentication(QelMediaComponent* component, const char* method, const char* mode,
                                           QelUint keyLength, QelUint tagLength);
QelBool QelMediaComponentSetAuthenticationString(QelMediaComponent* component, const QelString* method,
                                                 const QelString* mode, QelUint keyLength, QelUint tagLength);
QelBool QelMediaComponentSetEncryption(QelMediaComponent* component, const char* method, const char* mode,
                                       QelUint keyLength);
QelBool QelMediaComponentSetEncryptionString(QelMediaComponent* component, const QelString* method,
                                             const QelString* mode, QelUint keyLength);
// 0 without encryption.
QelUint QelMediaComponentGetEncryptionKeyLength(const QelMediaComponent* component);

// The transport half of the translation between session descriptions and
// the capabilities SCIP carries: ICE components with their candidate
// addresses, the SRTP parameters of each component and the SRTP master keys
// of a media line, each way. Also the translation's start-up and log
// category. Every function is pure: results come from the given allocator.
#pragma once

#include "Media/QelMasterKey.h"
#include "Media/QelMediaComponent.h"
#include "Net/QelTransportManager.h"
#include "Veru/QelVeruRecords.h"

// Use-counted; false, with nothing left started, when a module below or the
// log category fails.
QelBool QelVeruTranslationInitialize(void);
void QelVeruTranslationUninitialize(void);
// The category the translation logs under; -1 before the first start.
QelInt QelVeruTranslationGetLogCategory(void);

// Null for an unknown component type or a protection record that cannot be
// built; addresses that do not translate are left out.
QelMediaComponent* QelMediaComponentConstructFromVeru(QelMediaComponent* component, const QelVeruComponent* veru,
                                                      QelTransportManager* transports, QelAllocator* allocator);
QelVeruComponent* QelVeruComponentConstructFromGeneric(QelVeruComponent* veru, const QelMediaComponent* component,
                                                       QelAllocator* allocator);

// False, with nothing to destroy, for a transport the manager does not know,
// an address text that does not parse, an unknown candidate type or
// connection mode, or a related address that is not a socket address.
QelBool QelTransportAddressConstructFromVeru(QelTransportAddress* address, const QelVeruAddress* veru,
                                             QelTransportManager* transports, QelAllocator* allocator);
// False, with nothing to destroy, when an address text is longer than the
// element allows or memory runs out.
QelBool QelVeruAddressConstructFromGeneric(QelVeruAddress* veru, const QelTransportAddress* address,
                                           QelAllocator* allocator);

QelMediaAuthentication* QelMediaAuthenticationConstructFromVeru(QelMediaAuthentication* record,
                                                                const QelVeruAuthentication* veru,
                                                                QelAllocator* allocator);
QelVeruAuthentication* QelVeruAuthenticationConstructFromGeneric(QelVeruAuthentication* veru,
                                                                 const QelMediaAuthentication* record,
                                                                 QelAllocator* allocator);
QelMediaEncryption* QelMediaEncryptionConstructFromVeru(QelMediaEncryption* record, const QelVeruEncryption* veru,
                                                        QelAllocator* allocator);
QelVeruEncryption* QelVeruEncryptionConstructFromGeneric(QelVeruEncryption* veru, const QelMediaEncryption* record,
                                                         QelAllocator* allocator);

// Appends every key that translates to the list; false only when memory
// runs out while appending.
QelBool QelMediaSrtpConstructFromVeru(QelVector_QelMasterKey* keys, const QelVeruSrtp* veru, QelAllocator* allocator);
QelVeruSrtp* QelVeruSrtpConstructFromGeneric(QelVeruSrtp* veru, const QelMediaSrtp* srtp, QelAllocator* allocator);
// Null when the salt or the key is not valid Base64.
QelMasterKey* QelMasterKeyConstructFromVeru(QelMasterKey* key, const QelVeruMasterKey* veru, QelAllocator* allocator);
QelVeruMasterKey* QelVeruMasterKeyConstructFromGeneric(QelVeruMasterKey* veru, const QelMasterKey* key,
                                                       QelAllocator* allocator);

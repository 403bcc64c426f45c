// Optional members of the capabilities' records read through their handles:
// each answers the member (or its text) while it is present and null
// otherwise, also for an empty handle. And the setters that store a text
// with its presence mark in the SRTP records.
#pragma once

#include "Media/QelMasterKey.h"
#include "Veru/QelVeruRecords.h"

const QelVeruConnectionMode* QelVeruAddressGetConnectionMode(const QelVeruAddress* address);
const QelBool* QelVeruAddressGetDefaultAddr(const QelVeruAddress* address);
const char* QelVeruAddressGetRelated(const QelVeruAddress* address);
const char* QelVeruAddressGetType(const QelVeruAddress* address);
const char* QelVeruAddressGetTransport(const QelVeruAddress* address);
const char* QelVeruAddressGetFoundation(const QelVeruAddress* address);
const QelUint* QelVeruAddressGetPriority(const QelVeruAddress* address);

const QelVeruSrtp* QelVeruConnectionGetSrtp(const QelVeruConnection* connection);

const QelUint* QelVeruMasterKeyGetKeyDerivationRate(const QelVeruMasterKey* key);
const QelUint* QelVeruMasterKeyGetLifeTime(const QelVeruMasterKey* key);
const QelVeruMasterKeyMki* QelVeruMasterKeyGetMki(const QelVeruMasterKey* key);
const QelUint* QelVeruMasterKeyGetReplayWindowSize(const QelVeruMasterKey* key);
const char* QelVeruMkiGetValue(const QelVeruMasterKeyMki* mki);
const QelUint* QelVeruMkiGetLength(const QelVeruMasterKeyMki* mki);

// Stores the identifier and its length and marks it present; false without
// memory.
QelBool QelMasterKeySetMki(QelMasterKey* key, const char* mki, QelInt length);

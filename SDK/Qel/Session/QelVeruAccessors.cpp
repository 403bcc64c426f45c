#include "Session/QelVeruAccessors.h"

#include "Session/Private/QelVeruParts.h"
#include "Veru/QelVeru.h"

using qel::session::MemberOf;
using qel::session::TextOf;

const QelVeruConnectionMode* QelVeruAddressGetConnectionMode(const QelVeruAddress* address) {
  return MemberOf(QelVeruAddressGetAttributes(address), QelVeruAddressAttrsGetConnectionMode);
}

const QelBool* QelVeruAddressGetDefaultAddr(const QelVeruAddress* address) {
  return MemberOf(QelVeruAddressGetAttributes(address), QelVeruAddressAttrsGetDefaultAddr);
}

const char* QelVeruAddressGetRelated(const QelVeruAddress* address) {
  return TextOf(MemberOf(QelVeruAddressGetAttributes(address), QelVeruAddressAttrsGetRelated));
}

const char* QelVeruAddressGetType(const QelVeruAddress* address) {
  return TextOf(MemberOf(QelVeruAddressGetAttributes(address), QelVeruAddressAttrsGetType));
}

const char* QelVeruAddressGetTransport(const QelVeruAddress* address) {
  return TextOf(MemberOf(QelVeruAddressGetAttributes(address), QelVeruAddressAttrsGetTransport));
}

const char* QelVeruAddressGetFoundation(const QelVeruAddress* address) {
  return TextOf(MemberOf(QelVeruAddressGetAttributes(address), QelVeruAddressAttrsGetFoundation));
}

const QelUint* QelVeruAddressGetPriority(const QelVeruAddress* address) {
  return MemberOf(QelVeruAddressGetAttributes(address), QelVeruAddressAttrsGetPriority);
}

const QelVeruSrtp* QelVeruConnectionGetSrtp(const QelVeruConnection* connection) {
  return MemberOf(QelVeruConnectionGetContent(connection), QelVeruConnectionContentGetSrtp);
}

const QelUint* QelVeruMasterKeyGetKeyDerivationRate(const QelVeruMasterKey* key) {
  return MemberOf(QelVeruMasterKeyGetContent(key), QelVeruMasterKeyContentGetKeyDerivationRate);
}

const QelUint* QelVeruMasterKeyGetLifeTime(const QelVeruMasterKey* key) {
  return MemberOf(QelVeruMasterKeyGetContent(key), QelVeruMasterKeyContentGetLifeTime);
}

const QelVeruMasterKeyMki* QelVeruMasterKeyGetMki(const QelVeruMasterKey* key) {
  return MemberOf(QelVeruMasterKeyGetContent(key), QelVeruMasterKeyContentGetMki);
}

const QelUint* QelVeruMasterKeyGetReplayWindowSize(const QelVeruMasterKey* key) {
  return MemberOf(QelVeruMasterKeyGetContent(key), QelVeruMasterKeyContentGetReplayWindowSize);
}

const char* QelVeruMkiGetValue(const QelVeruMasterKeyMki* mki) {
  return mki != nullptr && mki->object != nullptr ? QelStringCStr(&mki->object->mki) : nullptr;
}

const QelUint* QelVeruMkiGetLength(const QelVeruMasterKeyMki* mki) {
  return mki != nullptr && mki->object != nullptr ? &mki->object->length : nullptr;
}

QelBool QelMasterKeySetMki(QelMasterKey* key, const char* mki, QelInt length) {
  if (QelStringAssignCStr(&key->mki, mki) == nullptr) return false;
  key->mkiLength = length;
  key->mkiPresent = 1;
  return true;
}

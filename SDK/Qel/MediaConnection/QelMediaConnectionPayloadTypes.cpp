// The connection's local description: payload-type numbers for its codecs,
// its receive codecs and its SRTP master key.
#include "Media/QelMediaProductCapabilities.h"
#include "MediaConnection/Private/QelMediaConnectionLog.h"
#include "MediaConnection/QelMediaConnection.h"
#include "Os/QelRandom.h"

namespace {

constexpr QelInt kFirstDynamicPayloadType = 96;
constexpr QelInt kLastDynamicPayloadType = 127;
constexpr QelInt kSaltLength = 14;

QelInt StaticPayloadType(const QelMediaCodec* codec) {
  return QelRtpGetStaticPayloadType(QelStringCStr(&codec->object->encodingName), codec->object->clockRate, 1);
}

bool IsDynamic(QelInt payloadType) {
  return payloadType >= kFirstDynamicPayloadType && payloadType <= kLastDynamicPayloadType;
}

bool IsUsed(QelUint used, QelInt payloadType) { return (used >> (payloadType - kFirstDynamicPayloadType)) & 1u; }

// The static type of the codec, else the first free dynamic one (-1 when
// none is left); dynamic types are marked used.
QelInt StaticOrFree(const QelMediaCodec* codec, QelUint* used) {
  const QelInt fixed = StaticPayloadType(codec);
  if (fixed >= 0) return fixed;
  return QelMediaConnectionUsePayloadType_(used, QelMediaConnectionFirstFreePayloadType_(*used));
}

// The new payload formats in the local list's order; an entry that cannot
// be appended is left out.
void Append(QelVector_QelPayloadFormat* formats, QelInt payloadType, const QelMediaCodec* codec) {
  const QelPayloadFormat entry{payloadType, *codec};
  QelVector_QelPayloadFormatPushBack(formats, &entry);
}

void NumberAgainstRemote(const QelMediaDescription* local, const QelMediaDescription* remote,
                         QelVector_QelPayloadFormat* formats) {
  QelUint used = 0;
  const QelPayloadFormat* begin = local->payloadFormats.begin;
  const QelPayloadFormat* end = local->payloadFormats.end;
  // Codecs the peer knows take the peer's numbers first, so that the codecs
  // put aside cannot take those numbers away.
  for (const QelPayloadFormat* entry = begin; entry != end; ++entry) {
    const QelInt* remoteType = QelMediaDescriptionFindPayloadType(&remote->payloadTypeByCodec, &entry->codec);
    if (remoteType != nullptr) QelMediaConnectionUsePayloadType_(&used, *remoteType);
  }
  for (const QelPayloadFormat* entry = begin; entry != end; ++entry) {
    const QelInt* remoteType = QelMediaDescriptionFindPayloadType(&remote->payloadTypeByCodec, &entry->codec);
    Append(formats, remoteType != nullptr ? *remoteType : StaticOrFree(&entry->codec, &used), &entry->codec);
  }
}

void NumberAlone(const QelMediaDescription* local, QelVector_QelPayloadFormat* formats) {
  QelUint used = 0;
  for (const QelPayloadFormat* entry = local->payloadFormats.begin; entry != local->payloadFormats.end; ++entry) {
    QelInt payloadType = StaticPayloadType(&entry->codec);
    if (payloadType < 0) {
      // A codec keeps its dynamic number unless an earlier codec took it.
      payloadType = IsDynamic(entry->payloadType) && !IsUsed(used, entry->payloadType)
                        ? entry->payloadType
                        : QelMediaConnectionFirstFreePayloadType_(used);
      QelMediaConnectionUsePayloadType_(&used, payloadType);
    }
    Append(formats, payloadType, &entry->codec);
  }
}

const QelMediaComponent* FirstProtectedComponent(const QelMediaDescription* description) {
  for (const QelMediaComponent* c = description->components.begin; c != description->components.end; ++c) {
    const bool authenticated = c->authentication != nullptr && !QelStringIsEmpty(&c->authentication->method);
    const bool encrypted =
        c->encryption != nullptr && !QelStringIsEmpty(&c->encryption->method) && c->encryption->keyLength != 0;
    if (authenticated || encrypted) return c;
  }
  return nullptr;
}

// One master key of the salt and key bytes as the description's only key.
bool SetOnlyKey(QelMediaDescription* description, const QelUint8* salt, const QelUint8* key, QelInt keyLength,
                QelAllocator* allocator) {
  QelMediaSrtp srtp;
  if (QelMediaSrtpConstruct(&srtp, allocator) == nullptr) return false;
  QelMasterKey master;
  bool ok = QelMasterKeyConstruct(&master, salt, kSaltLength, key, keyLength, allocator) != nullptr;
  if (ok) {
    ok = QelVector_QelMasterKeyPushBack(&srtp.keys, &master) && QelMediaDescriptionSetSrtp(description, &srtp);
    QelMasterKeyDestruct(&master);
  }
  QelMediaSrtpDestruct(&srtp);
  return ok;
}

}  // namespace

void QelMediaConnectionAssignPayloadTypes_(QelMediaConnectionImpl* impl) {
  qel::MutexLock lock(&impl->lock);
  QelMediaDescription* local = &impl->localDescription;
  if (local->payloadFormats.begin == local->payloadFormats.end) return;
  QelVector_QelPayloadFormat formats;
  QelVector_QelPayloadFormatConstructDefault(&formats, impl->allocator);
  if (impl->remoteDescription != nullptr) {
    NumberAgainstRemote(local, impl->remoteDescription, &formats);
  } else {
    NumberAlone(local, &formats);
  }
  if (QelMediaDescriptionSetPayloadFormats(local, &formats)) {
    QelRtpSessionSetLocalMediaDescription(&impl->rtpSession, local);
  }
  QelVector_QelPayloadFormatDestruct(&formats);
}

void QelMediaConnectionGenerateKeys_(QelMediaConnectionImpl* impl) {
  qel::MutexLock lock(&impl->lock);
  const QelMediaComponent* component = FirstProtectedComponent(&impl->localDescription);
  if (component == nullptr) return;
  const QelInt keyLength = static_cast<QelInt>(QelMediaComponentGetEncryptionKeyLength(component) / 8);
  QelUint8 salt[kSaltLength];
  auto* key = static_cast<QelUint8*>(keyLength > 0 ? QelAllocatorAllocate(impl->allocator, keyLength) : nullptr);
  if (keyLength > 0 && key == nullptr) return;
  if (QelRandomGetBytes(salt, sizeof salt) && (keyLength == 0 || QelRandomGetBytes(key, keyLength))) {
    SetOnlyKey(&impl->localDescription, salt, key, keyLength, impl->allocator);
  }
  if (key != nullptr) QelAllocatorDeallocate(impl->allocator, key, keyLength);
}

QelBool QelMediaConnectionSetLocalReceiveMedia(QelMediaConnection* connection, const QelVector_QelMediaCodec* codecs) {
  QelMediaConnectionImpl* impl = connection->impl;
  qel::MutexLock lock(&impl->lock);
  if (!QelMediaDescriptionSetPayloadFormatsFromCodecs(&impl->localDescription, codecs)) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "Failure setting media vector of size %zu on media connection %p",
                            static_cast<QelSizeT>(codecs->end - codecs->begin), static_cast<void*>(impl));
    return false;
  }
  QelMediaConnectionAssignPayloadTypes_(impl);
  return true;
}

QelBool QelMediaConnectionUpdateLocalReceiveMedia(QelMediaConnection* connection,
                                                  const QelVector_QelMediaCodec* codecs) {
  qel::MutexLock lock(&connection->impl->lock);
  if (QelMediaDescriptionPayloadFormatsMatch(&connection->impl->localDescription, codecs)) return false;
  QelMediaConnectionSetLocalReceiveMedia(connection, codecs);
  return true;
}

QelBool QelMediaConnectionGetLocalDescription(QelMediaConnection* connection, QelMediaDescription* out) {
  qel::MutexLock lock(&connection->impl->lock);
  return QelMediaDescriptionAssign(out, &connection->impl->localDescription) != nullptr;
}

QelInt QelMediaConnectionGetProfile(QelMediaConnection* connection) {
  qel::MutexLock lock(&connection->impl->lock);
  return connection->impl->localDescription.profile == QEL_MEDIAPROFILE_Avpf ? 2 : 1;
}

QelInt QelMediaConnectionGetRtpProfile(QelMediaConnection* connection) {
  qel::MutexLock lock(&connection->impl->lock);
  return connection->impl->localDescription.profile;
}

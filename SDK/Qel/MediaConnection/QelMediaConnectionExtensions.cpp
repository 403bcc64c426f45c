#include "MediaConnection/Private/QelMediaConnectionInternal.h"

#include "MediaConnection/Private/QelMediaConnectionLog.h"
#include "Os/QelCStr.h"

namespace qel::mediaconnection {

namespace {

const ProductExtension kProductExtensions[] = {
    {QelRtpExtensionTfrcGetUri, QEL_MEDIACONNECTIONEXTENSION_Tfrc, QelRtpExtensionTfrcParse},
    {QelRtpExtensionSessionSeqGetUri, QEL_MEDIACONNECTIONEXTENSION_SessionSequence, QelRtpExtensionSessionSeqParse},
    {QelRtpExtensionEnergyGetUri, QEL_MEDIACONNECTIONEXTENSION_Energy, QelRtpExtensionEnergyParse},
    {QelRtpExtensionSelSourceIdentifierGetUri, QEL_MEDIACONNECTIONEXTENSION_SelSourceIdentifier,
     QelRtpExtensionSelSourceIdentifierParse},
    {QelRtpExtensionSelSourceGenerationGetUri, QEL_MEDIACONNECTIONEXTENSION_SelSourceGeneration,
     QelRtpExtensionSelSourceGenerationParse},
};

}  // namespace

const ProductExtension* FindProductExtension(const QelString* uri) {
  for (const ProductExtension& extension : kProductExtensions) {
    if (QelCStrCompareNoCase(QelStringCStr(uri), extension.uri()) == 0) return &extension;
  }
  return nullptr;
}

}  // namespace qel::mediaconnection

using qel::mediaconnection::IsExtensionId;

QelBool QelMediaConnectionSetExtensionId(QelMediaConnection* connection, QelInt position, QelUint id) {
  if (position < 0 || position >= static_cast<QelInt>(QEL_MEDIACONNECTION_EXTENSION_COUNT) || !IsExtensionId(id)) {
    return false;
  }
  QelMediaConnectionImpl* impl = connection->impl;
  impl->extensionIds[position] = static_cast<QelUint8>(id);
  impl->extensionIdMask = static_cast<QelUint16>(impl->extensionIdMask | (1u << (id - 1)));
  return true;
}

QelBool QelMediaConnectionParseExtension(QelMediaConnection* connection, const QelRtpPacket* packet,
                                         QelMediaPayload* payload) {
  if (!packet->extension || packet->extensionProfile != QEL_RTP_EXTENSION_PROFILE_ONE_BYTE) return false;
  return QelRtpExtensionHeaderParserParseExtension(&connection->impl->extensionHandlers, &packet->extensionData,
                                                   payload);
}

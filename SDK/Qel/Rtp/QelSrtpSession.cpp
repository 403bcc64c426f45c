#include "Rtp/QelSrtpSession.h"

#include "Crypto/QelCryptoBytes.h"
#include "Os/QelAssert.h"
#include "Os/QelLog.h"
#include "Rtp/Private/QelSrtpTables.h"
#include "Rtp/QelSrtpErrors.h"
#include "Rtp/QelSrtpModule.h"
#include "Rtp/QelSrtpPolicy.h"
#include "Rtp/QelSrtpStats.h"

#include <arpa/inet.h>

#include <climits>
#include <cstring>

namespace {

constexpr unsigned long kDefaultReplayWindow = 1024;
constexpr QelSizeT kRtpHeaderLength = 12;
constexpr QelSizeT kRtcpHeaderLength = 8;
// libsrtp appends the authentication tag (and MKI) to RTP packets, and to
// RTCP packets also the 4-byte SRTCP index.
constexpr QelSizeT kRtpTrailerRoom = SRTP_MAX_TRAILER_LEN;
constexpr QelSizeT kRtcpTrailerRoom = SRTP_MAX_TRAILER_LEN + 4;

// What differs between setting the local (sending) and the remote
// (receiving) crypto data.
struct Direction {
  const char* name;  // in log texts
  srtp_policy_t* policy;
  SrtpKeyMaterial* key;
  srtp_t srtp;
  srtp_ssrc_type_t ssrcType;
  int allowRepeatTransmission;
};

Direction Local(SrtpSession* session) {
  return {"local", &session->localPolicy, &session->localKey, session->tx, ssrc_any_outbound, 1};
}

Direction Remote(SrtpSession* session) {
  return {"remote", &session->remotePolicy, &session->remoteKey, session->rx, ssrc_any_inbound, 0};
}

QelInt Category() { return SrtpPlugInLogCategory(); }

void ReleaseKey(SrtpKeyMaterial* key, QelAllocator* allocator) {
  if (key->bytes == nullptr) return;
  qel::crypto::Wipe(key->bytes, key->length);
  QelAllocatorDeallocate(allocator, key->bytes, key->length);
  *key = {};
}

bool SameKey(const SrtpKeyMaterial* key, const QelRtpCryptoData* cryptoData) {
  return key->keyLength == cryptoData->masterKeyLength &&
         key->length - key->keyLength == cryptoData->masterSaltLength &&
         std::memcmp(key->bytes, cryptoData->masterKey, cryptoData->masterKeyLength) == 0 &&
         std::memcmp(key->bytes + key->keyLength, cryptoData->masterSalt, cryptoData->masterSaltLength) == 0;
}

bool StoreKey(SrtpKeyMaterial* key, const QelRtpCryptoData* cryptoData, QelAllocator* allocator) {
  const QelSizeT length = QelSizeT{cryptoData->masterKeyLength} + cryptoData->masterSaltLength;
  auto* bytes = static_cast<QelUint8*>(QelAllocatorAllocate(allocator, length));
  if (bytes == nullptr) return false;
  std::memcpy(bytes, cryptoData->masterKey, cryptoData->masterKeyLength);
  std::memcpy(bytes + cryptoData->masterKeyLength, cryptoData->masterSalt, cryptoData->masterSaltLength);
  *key = {bytes, length, cryptoData->masterKeyLength};
  return true;
}

// The policies' crypto parts from the descriptions; false when either has none.
bool BuildCryptoPolicies(srtp_policy_t* policy, const QelRtpCipherDescription* rtpCipher,
                         const QelRtpAuthDescription* rtpAuth, const QelRtpCipherDescription* rtcpCipher,
                         const QelRtpAuthDescription* rtcpAuth) {
  return SetCryptoPolicyFromCryptoData(&policy->rtp, rtpCipher, rtpAuth) &&
         SetCryptoPolicyFromCryptoData(&policy->rtcp, rtcpCipher, rtcpAuth);
}

// libsrtp reads exactly the policy's master key length from the key pointer,
// for the RTP and for the RTCP policy alike: shorter material would be read
// past its end, longer material would shift the salt and leave the stream
// undecryptable.
bool KeyFitsPolicies(const Direction& direction, const srtp_policy_t* policy, const QelRtpCryptoData* cryptoData) {
  const QelSizeT length = QelSizeT{cryptoData->masterKeyLength} + cryptoData->masterSaltLength;
  const QelSizeT rtpNeeds = SrtpPolicyMasterKeyLength(&policy->rtp);
  const QelSizeT rtcpNeeds = SrtpPolicyMasterKeyLength(&policy->rtcp);
  if (rtpNeeds != rtcpNeeds) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(),
            "SRTP %s crypto suites need %lu master key bytes for RTP and %lu for RTCP; one key cannot serve both",
            direction.name, static_cast<unsigned long>(rtpNeeds), static_cast<unsigned long>(rtcpNeeds));
    return false;
  }
  if (length == rtpNeeds) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, Category(), "SRTP %s master key and salt are %lu bytes; the crypto suite needs %lu",
          direction.name, static_cast<unsigned long>(length), static_cast<unsigned long>(rtpNeeds));
  return false;
}

QelBool SetCryptoData(SrtpSession* session, const Direction& direction, const QelRtpCryptoData* cryptoData,
                      const QelRtpCipherDescription* rtpCipher, const QelRtpAuthDescription* rtpAuth,
                      const QelRtpCipherDescription* rtcpCipher, const QelRtpAuthDescription* rtcpAuth) {
  if (cryptoData == nullptr) return false;
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof policy);
  const bool built = BuildCryptoPolicies(&policy, rtpCipher, rtpAuth, rtcpCipher, rtcpAuth);

  if (direction.key->bytes != nullptr) {
    if (built && SrtpCryptoPolicyEqual(&policy.rtp, &direction.policy->rtp) &&
        SrtpCryptoPolicyEqual(&policy.rtcp, &direction.policy->rtcp) && SameKey(direction.key, cryptoData)) {
      return true;
    }
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "SRTP %s crypto data changed mid-session; not supported", direction.name);
    return false;
  }
  if (!built || !KeyFitsPolicies(direction, &policy, cryptoData)) return false;
  if (!StoreKey(direction.key, cryptoData, session->allocator)) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error allocating key and salt for srtp %s crypto data", direction.name);
    return false;
  }

  policy.ssrc.type = direction.ssrcType;
  policy.ssrc.value = 0;
  policy.key = direction.key->bytes;
  policy.window_size = cryptoData->replayWindowSize != 0 ? cryptoData->replayWindowSize : kDefaultReplayWindow;
  policy.allow_repeat_tx = direction.allowRepeatTransmission;
  policy.next = nullptr;
  const srtp_err_status_t status = srtp_add_stream(direction.srtp, &policy);
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error setting srtp %s crypto data: %s (err #%d)", direction.name,
            SrtpErrorName(status), status);
    ReleaseKey(direction.key, session->allocator);
    return false;
  }
  *direction.policy = policy;
  return true;
}

void RemoveSource(srtp_t srtp, QelUint ssrc) {
  const srtp_err_status_t status = srtp_remove_stream(srtp, htonl(ssrc));
  if (status == srtp_err_status_ok) return;
  QEL_LOG(status == srtp_err_status_no_ctx ? QEL_LOGLEVEL_Info : QEL_LOGLEVEL_Error, Category(),
          "Error removing local source %lu: %s (err #%d)", static_cast<unsigned long>(ssrc), SrtpErrorName(status),
          status);
}

// A failed operation leaves nothing usable behind.
void ClearOutput(QelDataBuffer* output) {
  output->length = 0;
  output->bitPosition = 0;
}

// Makes the output an exclusive, empty buffer with room for `room` bytes.
bool ReserveOutput(QelDataBuffer* output, QelSizeT room, QelAllocator* allocator) {
  if (room > INT_MAX || !QelDataBufferReserveEmpty(output, room, allocator)) return false;
  ClearOutput(output);
  return true;
}

void SetOutputLength(QelDataBuffer* output, int length) {
  output->length = static_cast<QelUint>(length);
  output->bitPosition = output->length * 8;
}

// A copy of the input in the output, which libsrtp then unprotects in place.
bool CopyForDecryption(const QelDataBuffer* input, QelDataBuffer* output, QelAllocator* allocator) {
  if (input == output) return QelDataBufferMakeExclusive(output);
  if (!ReserveOutput(output, input->length, allocator)) return false;
  if (input->length != 0) std::memcpy(output->data, input->data, input->length);
  SetOutputLength(output, static_cast<int>(input->length));
  return true;
}

}  // namespace

SrtpSession* SrtpSessionConstruct(SrtpSession* session, SrtpPlugIn* plugIn, QelAllocator* allocator) {
  std::memset(session, 0, sizeof *session);
  session->context.ops = SrtpSessionContextOps_();
  session->plugIn = plugIn;
  session->allocator = allocator;
  srtp_err_status_t status = srtp_create(&session->tx, nullptr);
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error creating srtp tx session: %s (err #%d)", SrtpErrorName(status),
            status);
    return nullptr;
  }
  status = srtp_create(&session->rx, nullptr);
  if (status != srtp_err_status_ok) {
    srtp_dealloc(session->tx);
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error creating srtp rx session: %s (err #%d)", SrtpErrorName(status),
            status);
    return nullptr;
  }
  return session;
}

void SrtpSessionDestruct(SrtpSession* session) {
  srtp_dealloc(session->rx);
  srtp_dealloc(session->tx);
  ReleaseKey(&session->localKey, session->allocator);
  ReleaseKey(&session->remoteKey, session->allocator);
}

QelBool SrtpSessionSetLocalCryptoData(SrtpSession* session, const QelRtpCryptoData* cryptoData,
                                      const QelRtpCipherDescription* rtpCipher, const QelRtpAuthDescription* rtpAuth,
                                      const QelRtpCipherDescription* rtcpCipher,
                                      const QelRtpAuthDescription* rtcpAuth) {
  return SetCryptoData(session, Local(session), cryptoData, rtpCipher, rtpAuth, rtcpCipher, rtcpAuth);
}

QelBool SrtpSessionSetRemoteCryptoData(SrtpSession* session, const QelRtpCryptoData* cryptoData,
                                       const QelRtpCipherDescription* rtpCipher, const QelRtpAuthDescription* rtpAuth,
                                       const QelRtpCipherDescription* rtcpCipher,
                                       const QelRtpAuthDescription* rtcpAuth) {
  return SetCryptoData(session, Remote(session), cryptoData, rtpCipher, rtpAuth, rtcpCipher, rtcpAuth);
}

QelBool SrtpSessionAddLocalSource(SrtpSession* /*session*/, QelUint /*ssrc*/) { return true; }

void SrtpSessionRemoveLocalSource(SrtpSession* session, QelUint ssrc) { RemoveSource(session->tx, ssrc); }

void SrtpSessionRemoveRemoteSource(SrtpSession* session, QelUint ssrc) { RemoveSource(session->rx, ssrc); }

QelBool SrtpSessionEncryptRtp(SrtpSession* session, const QelSrtpChunk* chunks, QelSizeT chunkCount,
                              QelDataBuffer* output, QelAllocator* allocator) {
  QelSizeT plainLength = 0;
  for (QelSizeT i = 0; i < chunkCount; ++i) plainLength += chunks[i].length;
  const QelSizeT room = plainLength + kRtpTrailerRoom;
  if (!ReserveOutput(output, room, allocator)) return false;
  QelUint8* end = output->data;
  for (QelSizeT i = 0; i < chunkCount; ++i) {
    if (chunks[i].length != 0) std::memcpy(end, chunks[i].data, chunks[i].length);
    end += chunks[i].length;
  }
  int length = static_cast<int>(plainLength);
  const srtp_err_status_t status = srtp_protect(session->tx, output->data, &length);
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error encrypting srtp packet: %s (err #%d)", SrtpErrorName(status),
            status);
    return false;
  }
  QEL_ASSERT(static_cast<QelSizeT>(length) <= room);
  SetOutputLength(output, length);
  SrtpStatsCountRtpEncrypted(plainLength);
  return true;
}

QelBool SrtpSessionEncryptRtcp(SrtpSession* session, const void* packet, QelSizeT length, QelDataBuffer* output,
                               QelAllocator* allocator) {
  const QelSizeT room = length + kRtcpTrailerRoom;
  if (!ReserveOutput(output, room, allocator)) return false;
  if (length != 0) std::memcpy(output->data, packet, length);
  int protectedLength = static_cast<int>(length);
  const srtp_err_status_t status = srtp_protect_rtcp(session->tx, output->data, &protectedLength);
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error encrypting srtcp packet: %s (err #%d)", SrtpErrorName(status),
            status);
    return false;
  }
  QEL_ASSERT(static_cast<QelSizeT>(protectedLength) <= room);
  SetOutputLength(output, protectedLength);
  SrtpStatsCountRtcpEncrypted(length);
  return true;
}

QelBool SrtpSessionDecryptRtp(SrtpSession* session, const QelDataBuffer* input, QelDataBuffer* output,
                              QelAllocator* allocator) {
  const QelSizeT inputLength = input->length;
  if (!CopyForDecryption(input, output, allocator)) return false;
  const QelUint minimum = static_cast<QelUint>(session->remotePolicy.rtp.auth_tag_len + kRtpHeaderLength);
  if (inputLength < minimum) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error decrypting srtp packet: too short (%lu bytes, min is %u)",
            static_cast<unsigned long>(inputLength), minimum);
    ClearOutput(output);
    return false;
  }
  int length = static_cast<int>(inputLength);
  const srtp_err_status_t status = srtp_unprotect(session->rx, output->data, &length);
  if (status != srtp_err_status_ok) {
    if (status == srtp_err_status_replay_fail) {
      QEL_LOG(QEL_LOGLEVEL_Debug, Category(), "Normal error decrypting srtp packet: %s (err #%d)",
              SrtpErrorName(status), status);
    } else {
      QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error decrypting srtp packet: %s (err #%d)", SrtpErrorName(status),
              status);
    }
    ClearOutput(output);
    return false;
  }
  QEL_ASSERT(static_cast<QelSizeT>(length) <= inputLength);
  SetOutputLength(output, length);
  SrtpStatsCountRtpDecrypted(inputLength);
  return true;
}

QelBool SrtpSessionDecryptRtcp(SrtpSession* session, const QelDataBuffer* input, QelDataBuffer* output,
                               QelAllocator* allocator) {
  const QelSizeT inputLength = input->length;
  if (!CopyForDecryption(input, output, allocator)) return false;
  const QelUint minimum = static_cast<QelUint>(session->remotePolicy.rtcp.auth_tag_len + kRtcpHeaderLength);
  if (inputLength < minimum) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error decrypting srtcp packet: too short (%lu bytes, min is %u)",
            static_cast<unsigned long>(inputLength), minimum);
    ClearOutput(output);
    return false;
  }
  int length = static_cast<int>(inputLength);
  const srtp_err_status_t status = srtp_unprotect_rtcp(session->rx, output->data, &length);
  if (status != srtp_err_status_ok) {
    QEL_LOG(QEL_LOGLEVEL_Error, Category(), "Error decrypting srtcp packet: %s (err #%d)", SrtpErrorName(status),
            status);
    ClearOutput(output);
    return false;
  }
  QEL_ASSERT(static_cast<QelSizeT>(length) <= inputLength);
  SetOutputLength(output, length);
  SrtpStatsCountRtcpDecrypted(inputLength);
  return true;
}

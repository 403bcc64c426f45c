// One RTP session's SRTP state: a sending and a receiving libsrtp session,
// each given one stream policy (any outbound, any inbound SSRC) once the
// negotiated keys are set, and the key material behind each policy.
// Sessions are used by one thread at a time (their RTP session's).
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Rtp/QelSrtpCryptoDescriptions.h"
#include "Rtp/QelSrtpInterfaces.h"
#include "Types/QelTypes.h"

#include <srtp2/srtp.h>

struct SrtpPlugIn;

// Master key followed by master salt, as libsrtp reads it; bytes is null
// while no material is set.
struct SrtpKeyMaterial {
  QelUint8* bytes;
  QelSizeT length;
  QelSizeT keyLength;  // the master key's share of length
};

struct SrtpSession {
  QelSrtpContext context;  // first: the record the RTP session holds
  SrtpPlugIn* plugIn;
  srtp_policy_t localPolicy;
  srtp_policy_t remotePolicy;
  srtp_t tx;
  srtp_t rx;
  SrtpKeyMaterial localKey;
  SrtpKeyMaterial remoteKey;
  QelAllocator* allocator;
};

// Null, with nothing left behind, when either libsrtp session cannot be made.
SrtpSession* SrtpSessionConstruct(SrtpSession* session, SrtpPlugIn* plugIn, QelAllocator* allocator);
void SrtpSessionDestruct(SrtpSession* session);

// The context operations, in table order. The descriptions may be null.
QelBool SrtpSessionSetLocalCryptoData(SrtpSession* session, const QelRtpCryptoData* cryptoData,
                                      const QelRtpCipherDescription* rtpCipher, const QelRtpAuthDescription* rtpAuth,
                                      const QelRtpCipherDescription* rtcpCipher, const QelRtpAuthDescription* rtcpAuth);
QelBool SrtpSessionSetRemoteCryptoData(SrtpSession* session, const QelRtpCryptoData* cryptoData,
                                       const QelRtpCipherDescription* rtpCipher, const QelRtpAuthDescription* rtpAuth,
                                       const QelRtpCipherDescription* rtcpCipher,
                                       const QelRtpAuthDescription* rtcpAuth);
// True: the sending policy covers every outbound SSRC.
QelBool SrtpSessionAddLocalSource(SrtpSession* session, QelUint ssrc);
void SrtpSessionRemoveLocalSource(SrtpSession* session, QelUint ssrc);
void SrtpSessionRemoveRemoteSource(SrtpSession* session, QelUint ssrc);
QelBool SrtpSessionEncryptRtp(SrtpSession* session, const QelSrtpChunk* chunks, QelSizeT chunkCount,
                              QelDataBuffer* output, QelAllocator* allocator);
QelBool SrtpSessionEncryptRtcp(SrtpSession* session, const void* packet, QelSizeT length, QelDataBuffer* output,
                               QelAllocator* allocator);
QelBool SrtpSessionDecryptRtp(SrtpSession* session, const QelDataBuffer* input, QelDataBuffer* output,
                              QelAllocator* allocator);
QelBool SrtpSessionDecryptRtcp(SrtpSession* session, const QelDataBuffer* input, QelDataBuffer* output,
                               QelAllocator* allocator);

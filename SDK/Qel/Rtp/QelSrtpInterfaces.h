// The SRTP plug-in as its users see it: a factory that the signed-in user
// hands to every RTP session, and the per-session context through which the
// RTP session sets keys and protects and unprotects its packets. Each record
// begins with its operation table; implementations embed it first.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Rtp/QelSrtpCryptoDescriptions.h"
#include "Types/QelTypes.h"

struct QelSrtpContext;
struct QelSrtpFactory;

// One part of a plain packet (the RTP session passes header and payload).
struct QelSrtpChunk {
  const void* data;
  QelSizeT length;
};

// Outputs are reserved exclusively by each operation; their old content is
// discarded. Every operation reports failure as false.
struct QelSrtpContextOps {
  QelBool (*setLocalCryptoData)(QelSrtpContext* context, const QelRtpCryptoData* cryptoData,
                                const QelRtpCipherDescription* rtpCipher, const QelRtpAuthDescription* rtpAuth,
                                const QelRtpCipherDescription* rtcpCipher, const QelRtpAuthDescription* rtcpAuth);
  QelBool (*setRemoteCryptoData)(QelSrtpContext* context, const QelRtpCryptoData* cryptoData,
                                 const QelRtpCipherDescription* rtpCipher, const QelRtpAuthDescription* rtpAuth,
                                 const QelRtpCipherDescription* rtcpCipher, const QelRtpAuthDescription* rtcpAuth);
  QelBool (*addLocalSource)(QelSrtpContext* context, QelUint ssrc);
  void (*removeLocalSource)(QelSrtpContext* context, QelUint ssrc);
  void (*removeRemoteSource)(QelSrtpContext* context, QelUint ssrc);
  QelBool (*encryptRtp)(QelSrtpContext* context, const QelSrtpChunk* chunks, QelSizeT chunkCount, QelDataBuffer* output,
                        QelAllocator* allocator);
  QelBool (*encryptRtcp)(QelSrtpContext* context, const void* packet, QelSizeT length, QelDataBuffer* output,
                         QelAllocator* allocator);
  QelBool (*decryptRtp)(QelSrtpContext* context, const QelDataBuffer* input, QelDataBuffer* output,
                        QelAllocator* allocator);
  QelBool (*decryptRtcp)(QelSrtpContext* context, const QelDataBuffer* input, QelDataBuffer* output,
                         QelAllocator* allocator);
};

struct QelSrtpContext {
  const QelSrtpContextOps* ops;
};

struct QelSrtpFactoryOps {
  void (*release)(QelSrtpFactory* factory);
  // Null on failure.
  QelSrtpContext* (*createSession)(QelSrtpFactory* factory);
  void (*destroySession)(QelSrtpFactory* factory, QelSrtpContext* context);
};

struct QelSrtpFactory {
  const QelSrtpFactoryOps* ops;
};

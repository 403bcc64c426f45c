// Tying sources to the session: a local source gets a sender on the
// connection its type chooses, a remote source a receiver, each entered by
// source id and by every SSRC it uses; enabling a sender switches its
// connection and its bandwidth category on; small forwarders look a sender or
// receiver up and call it outside the session's locks.
#pragma once

#include "MediaSession/QelClientMediaSessionCore.h"

enum QelClientMediaSessionRegisterResult : QelInt {
  QEL_CLIENTMEDIASESSIONREGISTER_Ok = 0,
  QEL_CLIENTMEDIASESSIONREGISTER_NoConnection = 1,
  QEL_CLIENTMEDIASESSIONREGISTER_AlreadyRegistered = 2,
  QEL_CLIENTMEDIASESSIONREGISTER_SenderFailed = 3,
  QEL_CLIENTMEDIASESSIONREGISTER_NoMemory = 4,
};

// The sender, with a reference for the caller, or null; *result says why.
QelClientSender* QelClientMediaSessionRegisterLocalSource(QelClientMediaSession* session,
                                                          const QelSourceDescription* source, void* ownerValue,
                                                          QelClientMediaSessionRegisterResult* result);
void QelClientMediaSessionUnregisterLocalSource(QelClientMediaSession* session, const QelString* sourceId);
void QelClientMediaSessionUnregisterAllLocalSources(QelClientMediaSession* session);
// Shows the source (it starts sending); showParameters are handed to the
// encoder unread and may be null.
void QelClientMediaSessionEnableEncoder(QelClientMediaSession* session, const QelString* sourceId,
                                        const void* showParameters);
void QelClientMediaSessionDisableEncoder(QelClientMediaSession* session, const QelString* sourceId);
void QelClientMediaSessionDisableAllEncoders(QelClientMediaSession* session);
// Moves the sender between the interactive and non-interactive video
// categories, with the count it holds in the bandwidth manager while enabled.
void QelClientMediaSessionSetSenderInteractive(QelClientMediaSession* session, QelClientSender* sender,
                                               QelBool interactive);
// The sender's status; NotConnected while its connection has no
// destination, NotRegistered for an unknown source.
QelClientSenderStatus QelClientMediaSessionEncode(QelClientMediaSession* session, const QelString* sourceId,
                                                  const QelSharedPtr_QelMediaFrame* frame);

// The receiver, with a reference for the caller, or null.
QelClientReceiver* QelClientMediaSessionRegisterRemoteSource(QelClientMediaSession* session,
                                                             const QelSourceDescription* source, void* userData);
// The receiver of the remote source, with a reference the caller gives back
// with QelClientReceiverRelease; null for an unknown source.
QelClientReceiver* QelClientMediaSessionFindReceiver(QelClientMediaSession* session, const QelString* sourceId);
void QelClientMediaSessionUnregisterRemoteSource(QelClientMediaSession* session, const QelString* sourceId);
void QelClientMediaSessionUnregisterAllRemoteSources(QelClientMediaSession* session);

// Per-source forwarders; the result for an unknown source follows each.
QelBool QelClientMediaSessionSelectCodec(QelClientMediaSession* session, const QelString* sourceId,
                                         const QelMediaCodec* codec, QelUint payloadType);  // false
void QelClientMediaSessionStopEncoder(QelClientMediaSession* session, const QelString* sourceId);
void QelClientMediaSessionSetMaxEncodeBitRateSource(QelClientMediaSession* session, const QelString* sourceId,
                                                    QelUint bps);
QelUint QelClientMediaSessionGetMaxEncodeBitRateSource(QelClientMediaSession* session,
                                                       const QelString* sourceId);  // 0xFFFFFFFF
QelUint QelClientMediaSessionGetAllocatedBitRate(QelClientMediaSession* session, const QelString* sourceId);  // 0
QelSourceType QelClientMediaSessionGetSourceType(QelClientMediaSession* session, const QelString* sourceId);  // 6
QelUint QelClientMediaSessionGetPrimarySsrc(QelClientMediaSession* session, const QelString* sourceId);       // 0
// With a reference, released by QelClientMediaSessionReleaseEncoder; null.
QelCodecPlugInInstance* QelClientMediaSessionGetEncoder(QelClientMediaSession* session, const QelString* sourceId);
void QelClientMediaSessionReleaseEncoder(QelCodecPlugInInstance* encoder);
QelUint QelClientMediaSessionGetNominalBitRate(QelClientMediaSession* session, const QelString* sourceId);  // 0
QelUint QelClientMediaSessionGetCurrentBitRate(QelClientMediaSession* session, const QelString* sourceId);  // 0
QelBool QelClientMediaSessionIsSending(QelClientMediaSession* session, const QelString* sourceId);          // false
void QelClientMediaSessionSetSourceCname(QelClientMediaSession* session, const QelString* sourceId, const char* text);
void QelClientMediaSessionClearDecoder(QelClientMediaSession* session, const QelString* sourceId);
QelBool QelClientMediaSessionProcessSenderReport(QelClientMediaSession* session, const QelString* sourceId,
                                                 const QelRtcpSr* report);  // false
// Encoder slot 6 of the sender: the resource manager's settings, its pacing
// callback and two values, passed through unread.
void QelClientMediaSessionSetResourceManagerSettings(QelClientMediaSession* session, const QelString* sourceId,
                                                     const void* settings,
                                                     QelEncoderPlugInResourceManagerCallback callback,
                                                     void* resourceManager, QelUint value1, QelUint value2);
// The four values of an operating point from the first sender of the source
// whose encoder is ready; false when there is none.
QelBool QelClientMediaSessionGetOperatingPoint(QelClientMediaSession* session, const QelString* sourceId,
                                               const void* configuration, QelUint values[4]);
// A copy of the codec the receiver decodes now, constructed in `codec`; false.
QelBool QelClientMediaSessionGetRemoteSourceCodec(QelClientMediaSession* session, const QelString* sourceId,
                                                  QelMediaCodec* codec);
// The receiver's statistics in `statistics`; false for an unknown source.
QelBool QelClientMediaSessionGetRemoteSourceStatistics(QelClientMediaSession* session, const QelString* sourceId,
                                                       QelClientReceiverStatistics* statistics);
QelBool QelClientMediaSessionSetSourceSelected(QelClientMediaSession* session, const QelString* sourceId,
                                               QelBool selected);  // false

// Whether a far end whose description is known takes show and hide requests.
QelBool QelClientMediaSessionIsSourceSelectionSupported(QelClientMediaSession* session);

// Sums over the senders (categories 0 audio, 1 interactive video, 2
// non-interactive video).
QelUint QelClientMediaSessionGetEnabledSenderCount(QelClientMediaSession* session, QelUint category);
QelUint QelClientMediaSessionGetMaxEncodeBitRate(QelClientMediaSession* session, QelUint category);
void QelClientMediaSessionGetBitRateRange(QelClientMediaSession* session, QelUint category, QelUint* minimum,
                                          QelUint* maximum);
QelUint QelClientMediaSessionGetNominalBitRateOfType(QelClientMediaSession* session, QelSourceType type);
QelInt QelClientMediaSessionGetPreferredBitRateOfType(QelClientMediaSession* session, QelSourceType type);
QelUint QelClientMediaSessionGetMaxQuality(QelClientMediaSession* session, QelSourceType type);
// The mean of the non-zero pixel-rate factors of the video encoders (of the
// video decoders); 0 when there is none.
QelUint QelClientMediaSessionGetEncodePixelRateFactor(QelClientMediaSession* session);
QelUint QelClientMediaSessionGetDecodePixelRateFactor(QelClientMediaSession* session);

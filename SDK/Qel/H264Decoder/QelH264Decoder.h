// The H.264 decoder object: configuration, construction, the NAL unit
// dispatch of Decode (parameter sets, slices; one NAL unit per call, or
// several behind Annex B start codes), the output of the decoded picture
// and the per-layer queries. The layer queries read atomics and take no
// lock; everything else runs under the decoder's recursive mutex.
//
// Progressive 4:2:0 8-bit CAVLC streams of I and P slices: the base layer
// and the enhancement layers stacked on it (slices in scalable extension,
// 20), each decoded into its own record with its own references, every
// layer reconstructed whole; prefix NAL units give the base layer's output
// flag. An enhancement layer of the same size as the layer below or twice
// its size may predict from it (base mode, motion and residual
// prediction, skipped slices); coefficient-level prediction is refused
// with 32, CABAC slices with 31.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelDecodedImageInfo.h"
#include "H264Decoder/QelDecodedPicturePool.h"
#include "H264Decoder/QelH264DecCfg.h"
#include "H264Decoder/QelH264DecDelayed.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "H264Decoder/QelH264DecSei.h"
#include "Os/QelAlignedAllocator.h"
#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelMutex.h"
#include "Video/QelVideoFrame.h"
#include "VideoCodec/QelCodecResult.h"

#include <atomic>

constexpr QelUint QEL_H264_DEC_MAX_THREADS = 16;

// The decoder record, embedded by value in its owner. Fields read by other
// threads without the lock are atomics.
struct QelH264Decoder {
  QelMutex mutex;
  QelAlignedAllocator aligned;
  QelAllocator* allocator;  // the aligned one
  QelH264DecCfg cfg;
  QelUint decLoopMode;
  QelUint interpolationType;
  std::atomic<QelBool> delayedDecodingDisabled;
  std::atomic<QelUint> maxSLyrs;
  std::atomic<QelUint> numSLyrsToDecode;
  std::atomic<QelUint> codecVersion;
  std::atomic<QelUint> layerWidthMbs[QEL_H264_DEC_MAX_LAYERS];
  std::atomic<QelUint> layerHeightMbs[QEL_H264_DEC_MAX_LAYERS];
  QelH264Sps spsList[QEL_H264_DEC_SPS_SLOTS];
  QelH264Sps subsetSpsList[QEL_H264_DEC_SPS_SLOTS];
  QelH264Pps ppsList[QEL_H264_DEC_PPS_SLOTS];
  QelH264SliceContext* contexts[QEL_H264_DEC_MAX_THREADS];
  QelBitstream rbsp[QEL_H264_DEC_MAX_THREADS];
  bool busy[QEL_H264_DEC_MAX_THREADS];
  QelH264DecLayerBanks layers;
  QelUint activeBank;  // the bank that receives new access units
  // Layers of the current access unit completed, per bank: the next layer
  // expected.
  QelUint layersDone[QEL_H264_DEC_BANKS];
  bool auIsKey;      // the base layer of the current access unit came with the key flag
  bool lastKeyFlag;  // of the last slice or prefix unit
  bool lastUnitKey;  // the last unit of a call was of temporal layer 0
  // A key access unit whose upper layers come late is finished in the other
  // bank (see QelH264DecoderGetVideoFrame); the units waiting for it.
  QelH264DelayedAus delayed;
  bool replaying;
  bool swappedOut;  // the banks swapped and no access unit began since
  // Without scalability information: the layer index + 1 each DQ id was
  // last decoded as (0 none), which late units keep.
  QelUint8 dqLayer[128];
  QelDecodedImageInfo imageInfo;
  QelH264DecSeiState sei;
  QelDecodedPicturePool* picturePool;  // null while interpolation is off
  bool outputTaken;
  bool prefixNalSeen;        // a prefix NAL unit came before the current unit
  bool secondOutputPending;  // the interpolated picture went out, the real one is owed
};

// Registers the log category "QelH264Decoder"; the codec-common module
// (its kernels) must be started by the caller.
QelBool QelH264DecoderInitialize(void);

// The base layer's record in the active bank.
inline QelH264DecLayer* QelH264DecoderBaseLayer(QelH264Decoder* decoder) {
  return decoder->layers[decoder->activeBank][0];
}
inline const QelH264DecLayer* QelH264DecoderBaseLayer(const QelH264Decoder* decoder) {
  return decoder->layers[decoder->activeBank][0];
}

// Builds the decoder in the caller's record, its memory from a 16-byte
// aligned allocator over allocator; null for an invalid configuration
// (MaxThreads 1..16, MaxSLyrs 1..6) or a failed allocation.
QelH264Decoder* QelH264DecoderConstruct(QelH264Decoder* decoder, const QelH264DecCfg* cfg, QelAllocator* allocator);
void QelH264DecoderDestruct(QelH264Decoder* decoder);

// Results: 0; 36 above 100000 bytes; 53 every slice context busy; 23 data
// partitioning; 30/31 refused parameter sets; 9 a layer beyond those
// decoded; 20 a layer whose layer below is not complete in the access
// unit; slice results. outLayer: 0 for non-slice units and failures, the
// layer index while its picture is incomplete, index + 1 once the call
// completed it.
//
// keyFlag marks units of temporal layer 0 (IDR units count as key). A key
// unit of an upper layer that arrives while the access unit in progress
// is not key belongs to the key access unit whose picture went out
// concealed: it is decoded in the other bank, into the concealed picture,
// when its layer below is complete there; otherwise it waits, while an IDR
// access unit (opened by an IDR unit with a new timestamp) is delayed, and
// is replayed in layer order as the layers below complete (59 when nothing
// can hold it). Failures other than 26 of key units drop the units
// waiting.
QelH264CodecResult QelH264DecoderDecode(QelH264Decoder* decoder, const QelDataBuffer* nal, QelBool keyFlag,
                                        QelUint timestamp, QelUint* outLayer);
// The picture of the layer in the current access unit (shared, cropped
// window) and its info, once per access unit; an incomplete picture of the
// next layer due is completed with its missing macroblocks filled. 58 when
// nothing is waiting, 9 for a layer not decoded, 47 a lower layer when
// only the top one is reconstructed (loop mode 0, or 1 outside key access
// units), 46 a layer missing above an IDR picture; other missing layers
// are built from the layer below (45 or 16 when they cannot be). In a key
// access unit such pictures wait for their late slices, and the banks of
// layer records swap, so that the next access units decode in the other
// bank while the late units finish this one. With
// interpolation on, an interpolated picture may come first with more set:
// the next call hands out the real one.
QelH264CodecResult QelH264DecoderGetVideoFrame(QelH264Decoder* decoder, QelUint layer, QelVideoFrame* frame,
                                               QelDecodedImageInfo* info, QelBool* more);

QelUint QelH264DecoderGetMaxSLyrs(const QelH264Decoder* decoder);
QelUint QelH264DecoderGetSLyrWidth(const QelH264Decoder* decoder, QelUint layer);
QelUint QelH264DecoderGetSLyrHeight(const QelH264Decoder* decoder, QelUint layer);
QelH264CodecResult QelH264DecoderGetSLyrCropOffsets(const QelH264Decoder* decoder, QelUint layer, QelUint16* left,
                                                    QelUint16* right, QelUint16* top, QelUint16* bottom);
// VUI details of a layer's active SPS: 9 for a layer not decoded, 11
// without an SPS (outputs 0:0, or 2 for unspecified colours).
QelH264CodecResult QelH264DecoderVuiGetSampleAspectRatio(const QelH264Decoder* decoder, QelUint layer,
                                                         QelUint16* sarWidth, QelUint16* sarHeight);
QelH264CodecResult QelH264DecoderVuiGetColorDescription(const QelH264Decoder* decoder, QelUint layer,
                                                        QelUint* colourPrimaries, QelUint8* transferCharacteristics,
                                                        QelUint8* matrixCoefficients);
QelUint QelH264DecoderVuiGetColourPrimaries(const QelH264Decoder* decoder, QelUint layer);
QelUint QelH264DecoderGetMaxCodecVersion(void);
QelUint QelH264DecoderGetCodecVersion(const QelH264Decoder* decoder);
QelBool QelH264DecoderSetCodecVersion(QelH264Decoder* decoder, QelUint version);
QelH264CodecResult QelH264DecoderResetCurrentFrame(QelH264Decoder* decoder);
// n layers (1..maxSLyrs, else 9) and the loop mode.
QelH264CodecResult QelH264DecoderSetNumSLyrsToDecode(QelH264Decoder* decoder, QelUint n, QelUint loopMode);
QelUint QelH264DecoderSetInterpolationType(QelH264Decoder* decoder, QelUint type);
QelUint QelH264DecoderGetInterpolationType(QelH264Decoder* decoder);
QelUint QelH264DecoderSetDelayedDecodingDisabled(QelH264Decoder* decoder, QelBool disabled);
QelBool QelH264DecoderGetDelayedDecodingDisabled(const QelH264Decoder* decoder);

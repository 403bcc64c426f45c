// One picture of a codec: an I420 video frame whose planes carry margins of
// replicated edge samples (so that motion vectors may point outside the
// picture), or 16-bit planes of the same geometry, with per-block
// information, a visible window and links into a pyramid of halved
// pictures. The record is embedded or allocated by the codec; every buffer
// comes from and goes back to the record's allocator.
//
// Constructors return the record, or null with nothing left allocated. The
// other operations do nothing (or answer false) for a picture without the
// frame or planes they need. Margins are at most 65535 samples.
#pragma once

#include "Os/QelAllocator.h"
#include "Video/QelVideoFrame.h"

struct QelVideoCodecPicture {
  QelAllocator* allocator;
  QelVideoFrame* frame;    // I420 with padded planes, or null
  QelUint8* planeBase[3];  // the frame's plane buffers, margins included
  QelInt16* lumaBuffer16;  // 16-bit pictures: buffers and their origins
  QelInt16* luma16;
  QelInt16* uBuffer16;
  QelInt16* u16;
  QelInt16* vBuffer16;
  QelInt16* v16;
  QelUint8* y;  // first visible sample of each plane
  QelUint8* u;
  QelUint8* v;
  QelUint width;  // luma samples
  QelUint height;
  QelInt lumaStride;  // samples
  QelInt chromaStride;
  QelUint8* blockInfo;  // 16 or 36 bytes per block, or null
  QelSizeT blockInfoSize;
  QelUint value;  // the caller's
  QelUint8 is16Bit;
  QelUint resetWords[2];
  void* resetPointer;
  QelUint8 resetByte;
  QelUint8 paddingPresent;
  QelVideoCodecPicture* next;  // the smaller level of a pyramid
  QelVideoCodecPicture* previous;
  QelInt level;
  QelUint16 lumaPadding;
  QelUint16 chromaPadding;
  QelUint windowWidth;
  QelUint windowHeight;
  QelUint windowX;
  QelUint windowY;
};

// An I420 frame of width x height with the margins; with blocks, blocks x 16
// (block16) or blocks x 36 bytes of zeroed block information.
QelVideoCodecPicture* QelVideoCodecPictureConstruct(QelVideoCodecPicture* picture, QelUint width, QelUint height,
                                                    QelUint lumaPadding, QelUint chromaPadding, QelUint blocks,
                                                    QelBool block16, QelUint value, QelAllocator* allocator);
// 16-bit planes: luma stride width + 2 lumaPadding, chroma stride width / 2 +
// 2 chromaPadding, and as many margin rows.
QelVideoCodecPicture* QelVideoCodecPictureConstructInt16(QelVideoCodecPicture* picture, QelUint width, QelUint height,
                                                         QelUint lumaPadding, QelUint chromaPadding,
                                                         QelAllocator* allocator);
// An empty frame handle; strides width and width / 2.
QelVideoCodecPicture* QelVideoCodecPictureConstructEmpty(QelVideoCodecPicture* picture, QelUint width, QelUint height,
                                                         QelAllocator* allocator);
// Sizes only, no buffer.
QelVideoCodecPicture* QelVideoCodecPictureInit(QelVideoCodecPicture* picture, QelUint width, QelUint height);
void QelVideoCodecPictureDestruct(QelVideoCodecPicture* picture);
void QelVideoCodecPictureReset(QelVideoCodecPicture* picture);

// Replicates the edge samples into the margins of all three planes and
// records the luma padding (also as the frame's "lumaPadding" property).
void QelVideoCodecPicturePad(QelVideoCodecPicture* picture);
// One plane: left and right always, the rows above and below when asked.
void QelVideoCodecPicturePadPlane(QelUint8* origin, QelUint width, QelInt stride, QelUint height, QelBool top,
                                  QelBool bottom, QelUint padding);
// One sample around each 16-bit chroma plane; needs a chroma padding.
void QelVideoCodecPicturePadInt16Chroma(QelVideoCodecPicture* picture);
void QelVideoCodecPictureSetPadding(QelVideoCodecPicture* picture, QelUint padding);
// Takes the padding-present flag from the frame's property; false without it.
QelBool QelVideoCodecPictureGetPaddingFlag(QelVideoCodecPicture* picture);
QelBool QelVideoCodecPictureSetRotation(QelVideoCodecPicture* picture, QelUint degrees);

QelBool QelVideoCodecPictureIsExclusive(const QelVideoCodecPicture* picture);
// Copy on write; the origins and strides follow the frame's new planes.
QelBool QelVideoCodecPictureMakeExclusive(QelVideoCodecPicture* picture);
// The same without copying the samples, for writers of the whole picture.
QelBool QelVideoCodecPictureMakeWritable(QelVideoCodecPicture* picture);

// Crops the frame to the window (inside the current one: a window cannot
// grow back) and stores it when the crop succeeds.
QelBool QelVideoCodecPictureSetWindow(QelVideoCodecPicture* picture, QelUint width, QelUint height, QelUint x,
                                      QelUint y);
// Margins in 2-sample units; false when they leave nothing visible.
QelBool QelVideoCodecPictureSetMargins(QelVideoCodecPicture* picture, QelUint top, QelUint left, QelUint bottom,
                                       QelUint right);

// levels pictures (1 or more), each half the width and height of the one
// before, linked both ways; null when any cannot be built.
QelVideoCodecPicture* QelVideoCodecPicturePyramidCreate(QelUint levels, QelUint width, QelUint height,
                                                        QelAllocator* allocator);
// Destroys and frees every level from the smallest back to this one.
void QelVideoCodecPicturePyramidDestroy(QelVideoCodecPicture* first);
void QelVideoCodecPicturePyramidSetLevel(QelVideoCodecPicture* first, QelInt level);

// Copies an I420 frame of the picture's size into its planes; false for
// another size or format.
QelBool QelVideoCodecPictureCopyFromFrame(QelVideoCodecPicture* picture, const QelVideoFrame* frame);

// Filling the coded picture's extra columns and rows, where the macroblock
// aligned size exceeds the real one, by repeating the picture's edge, so
// that they carry no stray data. Planar 4:2:0: a luma plane and two chroma
// planes of half width and height, each with its own stride in bytes.
#pragma once

#include "Video/QelVideoPlane.h"

// Each start is the first byte to fill in the first row, just right of the
// last real sample; columns and rows count luma samples. Chroma takes half of
// each (rounded down).
void QelH264EncoderExtendPictureRight(QelUint8* luma, QelUint8* cb, QelUint8* cr, QelInt lumaStride, QelInt cbStride,
                                      QelInt crStride, QelUint columns, QelUint rows);
// Each start is the first byte of the first row to fill, just below the last
// real row, which every filled row repeats; rowWidth is the luma row's length.
void QelH264EncoderExtendPictureBottom(QelUint8* luma, QelUint8* cb, QelUint8* cr, QelInt lumaStride, QelInt cbStride,
                                       QelInt crStride, QelUint rows, QelUint rowWidth);

// The same within the three planes (luma, cb, cr): false, changing nothing,
// when a filled area or the samples it repeats lie outside its plane.
QelBool QelH264EncoderExtendPictureRightInPlanes(const QelVideoPlane planes[3], QelUint8* luma, QelUint8* cb,
                                                 QelUint8* cr, QelUint columns, QelUint rows);
QelBool QelH264EncoderExtendPictureBottomInPlanes(const QelVideoPlane planes[3], QelUint8* luma, QelUint8* cb,
                                                  QelUint8* cr, QelUint rows, QelUint rowWidth);

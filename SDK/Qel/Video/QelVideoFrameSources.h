// Frames from other pictures than capture: a JPEG in a base64 data URI
// (kept compressed, decoded by conversion) and an uncompressed 24-bit BMP
// file. Both return null on any failure, with nothing left allocated.
#pragma once

#include "Os/QelString.h"
#include "Video/QelVideoFrame.h"

// A "JPEG" frame over the decoded bytes of a "data:image/jpeg;base64," URI
// (the prefix in any letter case) whose JPEG headers read without error.
QelVideoFrame* QelVideoFrameConstructFromJpegDataUri(QelVideoFrame* frame, const QelString* uri,
                                                     QelAllocator* allocator);
// A "24BG" frame, top row first, from a bottom-up 24-bit uncompressed BMP
// whose sides are positive and within QEL_VIDEO_MAX_DIMENSION and whose
// pixel data has exactly the rows the sides need.
QelVideoFrame* QelVideoFrameConstructFromBmpFile(QelVideoFrame* frame, const char* path, QelAllocator* allocator);

// The Exp-Golomb and fixed-pattern readers of the decoder's syntax parsing,
// over the bit reader. Each returns the bits it consumed. They rely on the
// guard bytes that the decoder keeps after every RBSP (a code always ends
// inside them), so they never test the end themselves; callers test
// QelH264BitReaderIsPastEnd where a loop could otherwise run on.
#pragma once

#include "VideoCodec/QelH264BitReader.h"

QelUint QelH264BitReaderReadUe8(QelH264BitReader* reader, QelUint8* value);
QelUint QelH264BitReaderReadSe8(QelH264BitReader* reader, QelInt8* value);
QelUint QelH264BitReaderReadSe16(QelH264BitReader* reader, QelInt16* value);
QelUint QelH264BitReaderReadSe32(QelH264BitReader* reader, QelInt* value);
// te(v) for the range: ue(v) above 1, otherwise one inverted bit.
QelUint QelH264BitReaderReadTe(QelH264BitReader* reader, QelUint range, QelUint* value);
// rbsp_stop_one_bit (not checked) and the alignment bits: 1 to 8.
QelUint QelH264BitReaderReadTrailingBits(QelH264BitReader* reader);

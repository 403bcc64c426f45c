// What an H.264 decoder reads from the network: an Annex B byte stream (or
// one unit without start codes), walked NAL unit by NAL unit into RBSPs.
// Oracles: the walk ends and only moves forward; every RBSP our scanner
// extracts, written back by our writer with emulation prevention after its
// header, extracts again to the same bytes; an output of random capacity
// either gives the same RBSP or refuses with "Data buffer size too small";
// and the classifiers and the SEI walker take every unit without reading
// outside it (the sanitizers watch the reads). The first input byte chooses
// the smaller output capacity; the rest is the stream.
#include "QelFuzzHeap.h"
#include "VideoCodec/QelVideoCodec.h"

#include "Os/QelDataBufferViews.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<QelUint8>;

void Check(bool condition) {
  if (!condition) std::abort();
}

QelBitstream Over(Bytes& bytes, QelUint size) {
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, bytes.data(), size, 0);
  return cursor;
}

// Header and RBSP written as a NAL unit without start code, then read back.
void CheckRoundTrip(QelUint8 refIdc, QelUint8 type, const Bytes& rbsp) {
  Bytes written(rbsp.size() * 3 / 2 + 16);
  QelBitstream writer = Over(written, static_cast<QelUint>(written.size()));
  QelBitstreamWriteNalHeader(&writer, refIdc, type);
  writer.examinedPosition = 1;  // the header is not part of the escaped payload
  for (QelUint8 byte : rbsp) QelBitstreamWriteBits(&writer, byte, 8);
  QelBitstreamInsertEmulationPrevention(&writer);
  Check(!QelBitstreamHasOverflowed(&writer));
  written.resize(writer.bytePosition);
  QelBitstream input = Over(written, static_cast<QelUint>(written.size()));
  Bytes again(written.size());
  QelBitstream output = Over(again, static_cast<QelUint>(again.size()));
  QelUint8 refIdcAgain = 0, typeAgain = 0;
  QelBool another = true;
  Check(QelH264NalReadUnit(&input, &output, &refIdcAgain, &typeAgain, &another, false) == QEL_H264_RESULT_Ok);
  Check(refIdcAgain == refIdc && typeAgain == type && !another);
  Check(output.size == rbsp.size() && std::memcmp(again.data(), rbsp.data(), rbsp.size()) == 0);
}

void ReadSei(const Bytes& rbsp) {
  QelUint types[QEL_H264_SEI_MAX_MESSAGES];
  QelUint count = 0;
  if (QelH264SeiScanPayloadTypes(rbsp.data(), static_cast<QelUint>(rbsp.size()), types, &count) != QEL_H264_RESULT_Ok) {
    return;
  }
  Check(count >= 1 && count <= QEL_H264_SEI_MAX_MESSAGES);
  QelH264ScalabilityInfo info;
  QelH264ScalabilityInfoConstruct(&info, 1, QelFuzzHeap());
  for (QelUint i = 0; i < count; ++i) {
    union {
      QelH264SeiLayersNotPresent a;
      QelH264SeiScalableNesting b;
      QelH264SeiTl0PicIdx c;
      QelH264SeiTlSwitchingPoint d;
      QelH264SeiDisplayOrientation e;
    } record{};
    void* target = types[i] == QEL_H264_SEI_SCALABILITY_INFO ? static_cast<void*>(&info) : &record;
    QelH264SeiParsePayloadAt(rbsp.data(), static_cast<QelUint>(rbsp.size()), i, types[i], target);
  }
  QelH264ScalabilityInfoDestruct(&info);
}

void Classify(const Bytes& unit, QelBool annexB) {
  QelDataBuffer buffer;
  QelDataBufferConstruct(&buffer, unit.size(), QelFuzzHeap());
  if (!unit.empty()) std::memcpy(QelDataBufferGetData(&buffer), unit.data(), unit.size());
  QelDataBufferSetSize(&buffer, unit.size());
  QelUint8 kind = 0, id = 0;
  QelBool idr = false, sps = false, subsetSps = false, pps = false;
  QelH264NalClassify(&buffer, annexB, &kind);
  if (QelH264NalClassifyEx(&buffer, annexB, &idr, &sps, &subsetSps, &pps, &id, &kind) == QEL_H264_RESULT_Ok) {
    Check(!idr || kind == 2);
    Check(!sps || id < 32);
  }
  QelDataBufferDestruct(&buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200001) return 0;
  const QelUint smallCapacity = data[0];
  // An exact copy on the heap, so that any read past the stream is seen.
  Bytes stream(data + 1, data + size);
  QelBitstream input = Over(stream, static_cast<QelUint>(stream.size()));
  Bytes rbsp(stream.size() + 1);
  Bytes small(smallCapacity + 1);
  for (QelBool another = true; another;) {
    const QelUint before = input.bytePosition;
    QelBitstream output = Over(rbsp, static_cast<QelUint>(rbsp.size()));
    QelUint8 refIdc = 0, type = 0;
    if (QelH264NalReadUnit(&input, &output, &refIdc, &type, &another, true) != QEL_H264_RESULT_Ok) break;
    Check(input.bytePosition > before && input.bytePosition <= stream.size());
    Check(output.size <= input.bytePosition - before);
    const Bytes unit(rbsp.begin(), rbsp.begin() + output.size);
    if (!unit.empty()) {
      CheckRoundTrip(refIdc, type, unit);
      if (type == 6) ReadSei(unit);
    }

    QelBitstream again = Over(stream, static_cast<QelUint>(stream.size()));
    again.bytePosition = before, again.bitPosition = before * 8;
    QelBitstream bounded = Over(small, smallCapacity);
    QelBool anotherAgain = false;
    const QelH264CodecResult result = QelH264NalReadUnit(&again, &bounded, &refIdc, &type, &anotherAgain, true);
    if (result == QEL_H264_RESULT_Ok) {
      Check(bounded.size == unit.size() && std::equal(unit.begin(), unit.end(), small.begin()));
    } else {
      // Refused only for want of room: the unit's bytes did not all fit.
      Check(result == QEL_H264_RESULT_DataBufferTooSmall && smallCapacity < input.bytePosition - before);
    }
  }
  Classify(stream, true);
  Classify(stream, false);
  return 0;
}

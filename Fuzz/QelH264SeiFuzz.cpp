// SEI RBSPs and VUI parameters as a decoder receives them. The first input
// byte chooses what the rest is: an SEI RBSP, walked and every message of a
// known type parsed (a scalability record also gives its layer table), or
// the VUI (with its HRDs) of a sequence parameter set. Oracle: whatever our
// readers accept, our writers write, and reading that back gives the same
// record, whose writing gives the same bytes again (write, read, write is a
// fixed point); the sanitizers watch every read.
#include "QelFuzzHeap.h"
#include "VideoCodec/QelVideoCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<QelUint8>;

void Check(bool condition) {
  if (!condition) std::abort();
}

// One SEI message of `type` as its writer produces it, after its type byte,
// in an RBSP with trailing bits; empty when the writer refuses.
Bytes Compose(QelUint type, const std::function<QelUint(QelBitstream*)>& write) {
  Bytes buffer(16384);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, buffer.data(), static_cast<QelUint>(buffer.size()), 0);
  QelBitstreamWriteBits(&cursor, type, 8);
  if (write(&cursor) == 0) return {};
  QelBitstreamWriteTrailingBits(&cursor);
  Check(!QelBitstreamHasOverflowed(&cursor));
  buffer.resize(cursor.bytePosition);
  return buffer;
}

template <class Record>
void CheckFixedPoint(QelUint type, Record* first, Record* second, QelUint (*write)(const Record*, QelBitstream*)) {
  const Bytes once = Compose(type, [&](QelBitstream* c) { return write(first, c); });
  if (once.empty()) return;
  Check(QelH264SeiParsePayloadAt(once.data(), static_cast<QelUint>(once.size()), 0, type, second) ==
        QEL_H264_RESULT_Ok);
  const Bytes twice = Compose(type, [&](QelBitstream* c) { return write(second, c); });
  Check(once == twice);
}

// The layer table of any parsed record: levels 1 to 8, every row starting
// with DQ id 0 and rising strictly.
void CheckLayerTable(const QelH264ScalabilityInfo* record) {
  QelVideoDqTable table;
  Check(QelH264DqTableBuild(record, nullptr, &table) == &table);
  Check(table.numTemporalLevels >= 1 && table.numTemporalLevels <= 8);
  for (QelInt t = 0; t < table.numTemporalLevels; ++t) {
    const QelVideoDqList& row = table.lists[t];
    Check(row.size >= 1 && row.ids[0] == 0);
    for (QelInt i = 1; i < row.size; ++i) Check(row.ids[i] > row.ids[i - 1]);
  }
}

void ReadSei(const Bytes& rbsp) {
  QelUint types[QEL_H264_SEI_MAX_MESSAGES];
  QelUint count = 0;
  if (QelH264SeiScanPayloadTypes(rbsp.data(), static_cast<QelUint>(rbsp.size()), types, &count) != QEL_H264_RESULT_Ok) {
    return;
  }
  for (QelUint i = 0; i < count; ++i) {
    const QelUint type = types[i];
    const auto parse = [&](void* record) {
      return QelH264SeiParsePayloadAt(rbsp.data(), static_cast<QelUint>(rbsp.size()), i, type, record) ==
             QEL_H264_RESULT_Ok;
    };
    if (type == QEL_H264_SEI_SCALABILITY_INFO) {
      QelH264ScalabilityInfo first, second;
      QelH264ScalabilityInfoConstruct(&first, 1, QelFuzzHeap());
      QelH264ScalabilityInfoConstruct(&second, 1, QelFuzzHeap());
      if (parse(&first)) {
        CheckFixedPoint(type, &first, &second, QelH264ScalabilityInfoWrite);
        CheckLayerTable(&first);
      }
      QelH264ScalabilityInfoDestruct(&first);
      QelH264ScalabilityInfoDestruct(&second);
    } else if (type == QEL_H264_SEI_LAYERS_NOT_PRESENT) {
      QelH264SeiLayersNotPresent first{}, second{};
      if (parse(&first)) CheckFixedPoint(type, &first, &second, QelH264SeiLayersNotPresentWrite);
    } else if (type == QEL_H264_SEI_SCALABLE_NESTING) {
      QelH264SeiScalableNesting first{}, second{};
      if (parse(&first)) CheckFixedPoint(type, &first, &second, QelH264SeiScalableNestingWrite);
    } else if (type == QEL_H264_SEI_TL0_PIC_IDX) {
      QelH264SeiTl0PicIdx first{}, second{};
      if (parse(&first)) CheckFixedPoint(type, &first, &second, QelH264SeiTl0PicIdxWrite);
    } else if (type == QEL_H264_SEI_TL_SWITCHING_POINT) {
      QelH264SeiTlSwitchingPoint first{}, second{};
      if (parse(&first)) CheckFixedPoint(type, &first, &second, QelH264SeiTlSwitchingPointWrite);
    } else if (type == QEL_H264_SEI_DISPLAY_ORIENTATION) {
      QelH264SeiDisplayOrientation first{}, second{};
      if (parse(&first)) CheckFixedPoint(type, &first, &second, QelH264SeiDisplayOrientationWrite);
    }
  }
}

void ReadVui(Bytes& bytes) {
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, bytes.data(), static_cast<QelUint>(bytes.size()), 0);
  QelH264VuiParameters first, second;
  QelH264VuiParametersClear(&first);
  QelH264VuiParametersClear(&second);
  if (QelH264VuiParametersRead(&first, &cursor) == 0) return;
  Bytes written(bytes.size() + 1024);
  QelBitstream writer;
  QelBitstreamConstruct(&writer, written.data(), static_cast<QelUint>(written.size()), 0);
  const QelUint bits = QelH264VuiParametersWrite(&first, &writer);
  Check(!QelBitstreamHasOverflowed(&writer));
  written.resize((bits + 7) / 8);
  QelBitstreamConstruct(&cursor, written.data(), static_cast<QelUint>(written.size()), 0);
  Check(QelH264VuiParametersRead(&second, &cursor) == bits);
  Check(std::memcmp(&first, &second, sizeof(first)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8193) return 0;
  Bytes rest(data + 1, data + size);  // exact size on the heap
  if (data[0] % 2 == 0) {
    ReadSei(rest);
  } else {
    ReadVui(rest);
  }
  return 0;
}

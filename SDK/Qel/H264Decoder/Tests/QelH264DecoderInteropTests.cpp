// Our decoder against ffmpeg's: streams that libx264 writes at test time
// (baseline CAVLC, I and P pictures, several slices per picture, several
// reference frames, odd sizes with cropping) must decode to the same
// samples as ffmpeg gives, frame by frame.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Decoder/QelH264Decoder.h"
#include "H264Decoder/Tests/QelH264DecTestBits.h"
#include "Os/QelMallocAllocator.h"
#include "Video/QelVideoFrame.h"

#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>
#include <wels/codec_api.h>

#include <memory>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool H264DecInteropRun(const std::vector<std::string>& arguments, const fs::path& log) {
  qel::test::PeerProcess process(arguments, log);
  return process.started() && process.Wait(std::chrono::seconds(120)) == 0;
}

std::vector<QelUint8> H264DecInteropRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The NAL units of an Annex B stream, without their start codes.
std::vector<std::vector<QelUint8>> H264DecInteropSplit(const std::vector<QelUint8>& stream) {
  std::vector<std::vector<QelUint8>> units;
  std::vector<QelSizeT> starts;
  for (QelSizeT i = 0; i + 3 <= stream.size(); ++i)
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) starts.push_back(i + 3);
  for (QelSizeT k = 0; k < starts.size(); ++k) {
    QelSizeT end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
    while (end > starts[k] && stream[end - 1] == 0) --end;
    units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       stream.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return units;
}

struct H264DecInteropCase {
  const char* name;
  const char* size;
  int frames;
  const char* params;
  const char* profile;
  const char* source;  // a lavfi source, with filters after a comma
};

// The lavfi graph: the source with its rate and size, then the filters.
std::string H264DecInteropGraph(const H264DecInteropCase& c) {
  std::string graph = c.source;
  const QelSizeT comma = std::min(graph.find(','), graph.size());
  return graph.insert(comma, std::string("=rate=25:size=") + c.size);
}

// libx264 through ffmpeg (profile and x264 options), or OpenH264 through
// GStreamer (profile "openh264", params its encoder's properties).
bool H264DecInteropEncode(const H264DecInteropCase& c, const fs::path& stream, const fs::path& log) {
  std::vector<std::string> command;
  if (std::string(c.profile) == "openh264") {
    const std::string size(c.size);
    const QelSizeT x = size.find('x');
    command = {"gst-launch-1.0",
               "-q",
               "videotestsrc",
               "num-buffers=" + std::to_string(c.frames),
               std::string("pattern=") + c.source,
               "!",
               "video/x-raw,format=I420,framerate=25/1,width=" + size.substr(0, x) + ",height=" + size.substr(x + 1),
               "!",
               "openh264enc"};
    std::string params(c.params);
    for (QelSizeT at = 0; at < params.size();) {
      const QelSizeT next = std::min(params.find(' ', at), params.size());
      command.push_back(params.substr(at, next - at));
      at = next + 1;
    }
    command.insert(command.end(), {"!", "h264parse", "!", "video/x-h264,stream-format=byte-stream", "!", "filesink",
                                   "location=" + stream.string()});
  } else {
    command = {"ffmpeg",
               "-hide_banner",
               "-loglevel",
               "error",
               "-y",
               "-f",
               "lavfi",
               "-i",
               H264DecInteropGraph(c),
               "-frames:v",
               std::to_string(c.frames),
               "-pix_fmt",
               "yuv420p",
               "-c:v",
               "libx264",
               "-threads",
               "1",
               "-profile:v",
               c.profile,
               "-x264-params",
               c.params,
               stream.string()};
  }
  return H264DecInteropRun(command, log) && fs::file_size(stream) > 0;
}

// One single-layer decoder, fed NAL units; pictures are taken out as the
// plug-in takes them, their visible samples appended plane by plane.
class H264DecInteropDecoder {
 public:
  // layers > 1: every layer fully reconstructed (loop mode 2).
  explicit H264DecInteropDecoder(QelBool annexB = false, QelUint layers = 1) {
    QelH264DecCfg cfg;
    QelH264DecCfgConstruct(&cfg);
    QelH264DecCfgSetMaxSLyrs(&cfg, layers);
    QelH264DecCfgSetDecLoopMode(&cfg, 2);
    QelH264DecCfgSetAnnexB(&cfg, annexB);
    decoder_ = QelH264DecoderConstruct(record_.get(), &cfg, QelAllocatorGetDefault());
  }
  ~H264DecInteropDecoder() {
    if (decoder_ != nullptr) QelH264DecoderDestruct(decoder_);
  }
  bool valid() const { return decoder_ != nullptr; }
  QelH264CodecResult Decode(const std::vector<QelUint8>& unit, QelUint* outLayer, QelBool keyFlag = false,
                            QelUint timestamp = 0) {
    QelDataBuffer buffer{nullptr, const_cast<QelUint8*>(unit.data()), static_cast<QelUint>(unit.size()), 0};
    return QelH264DecoderDecode(decoder_, &buffer, keyFlag, timestamp, outLayer);
  }
  // False when no picture is waiting.
  bool Take(std::vector<QelUint8>* samples, QelUint* width, QelUint* height, QelUint layer = 0) {
    QelVideoFrame frame;
    QelVideoFrameConstructDefault(&frame, QelAllocatorGetDefault());
    QelDecodedImageInfo info;
    QelBool more = false;
    const bool taken = QelH264DecoderGetVideoFrame(decoder_, layer, &frame, &info, &more) == 0;
    if (taken) {
      *width = QelVideoFrameGetWidth(&frame);
      *height = QelVideoFrameGetHeight(&frame);
      for (QelUint plane = 0; plane < 3; ++plane) {
        const QelUint pw = plane == 0 ? *width : (*width + 1) / 2, ph = plane == 0 ? *height : (*height + 1) / 2;
        const QelUint8* data = QelVideoFrameGetPlaneData(&frame, plane);
        const QelInt pitch = QelVideoFrameGetImpl(&frame)->planes[plane].pitch;
        for (QelUint r = 0; r < ph; ++r) samples->insert(samples->end(), data + r * pitch, data + r * pitch + pw);
      }
    }
    QelVideoFrameDestruct(&frame);
    return taken;
  }

 private:
  std::unique_ptr<QelH264Decoder> record_ = std::make_unique<QelH264Decoder>();
  QelH264Decoder* decoder_ = nullptr;
};

class H264DecoderInteropTest : public ::testing::TestWithParam<H264DecInteropCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelH264CodecCommonInitialize());
    QelH264DecoderInitialize();
    folder_ = fs::temp_directory_path() / ("qel_h264dec_" + std::to_string(getpid()) + "_" + GetParam().name);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    QelH264CodecCommonUninitialize();
  }
  fs::path folder_;
};

TEST_P(H264DecoderInteropTest, EveryFrameEqualsFfmpegs) {
  const H264DecInteropCase& c = GetParam();
  const fs::path stream = folder_ / "s.264", reference = folder_ / "s.yuv", log = folder_ / "peer.log";
  if (!H264DecInteropEncode(c, stream, log)) {
    if (qel::test::RunningInCi()) FAIL() << "encoder missing: " << c.profile;
    GTEST_SKIP() << "encoder missing: " << c.profile;
  }
  ASSERT_TRUE(H264DecInteropRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-threads", "1", "-i",
                                 stream.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", reference.string()},
                                log));
  const std::vector<QelUint8> expected = H264DecInteropRead(reference);
  ASSERT_FALSE(expected.empty());

  H264DecInteropDecoder decoder;
  ASSERT_TRUE(decoder.valid());
  std::vector<QelUint8> decoded;
  int pictures = 0;
  for (const std::vector<QelUint8>& unit : H264DecInteropSplit(H264DecInteropRead(stream))) {
    QelUint outLayer = 0, width = 0, height = 0;
    ASSERT_EQ(0u, decoder.Decode(unit, &outLayer)) << "unit type " << (unit[0] & 31);
    if (outLayer == 0) continue;
    ASSERT_TRUE(decoder.Take(&decoded, &width, &height));
    ++pictures;
  }
  EXPECT_EQ(c.frames, pictures);
  ASSERT_EQ(expected.size(), decoded.size());
  QelSizeT firstDifference = 0;
  while (firstDifference < expected.size() && expected[firstDifference] == decoded[firstDifference]) ++firstDifference;
  EXPECT_EQ(expected.size(), firstDifference) << "first differing byte";

  // The same stream as Annex B buffers of one access unit each.
  H264DecInteropDecoder annexB(true);
  ASSERT_TRUE(annexB.valid());
  std::vector<QelUint8> accessUnit, decodedAnnexB;
  auto send = [&] {
    QelUint outLayer = 0, width = 0, height = 0;
    if (accessUnit.empty()) return;
    ASSERT_EQ(0u, annexB.Decode(accessUnit, &outLayer));
    ASSERT_EQ(1u, outLayer);
    ASSERT_TRUE(annexB.Take(&decodedAnnexB, &width, &height));
    accessUnit.clear();
  };
  bool hasSlice = false;
  for (const std::vector<QelUint8>& unit : H264DecInteropSplit(H264DecInteropRead(stream))) {
    const QelUint type = unit[0] & 31;
    const bool slice = type == 1 || type == 5;
    if (slice && (unit[1] & 0x80) != 0 && hasSlice) {
      send();
      hasSlice = false;
    }
    hasSlice = hasSlice || slice;
    accessUnit.insert(accessUnit.end(), {0, 0, 0, 1});
    accessUnit.insert(accessUnit.end(), unit.begin(), unit.end());
  }
  send();
  EXPECT_TRUE(decodedAnnexB == expected);
}

// Scalable units around an AVC stream, as a scalable encoder writes its
// base layer: a subset SPS for the enhancement layer after the parameter
// sets, a prefix unit before every base slice and an enhancement slice of
// dependency layer 1 after it. A decoder of the base layer must give the
// same pictures with the enhancement units present or dropped.
std::vector<std::vector<QelUint8>> H264DecInteropWithEnhancement(const std::vector<std::vector<QelUint8>>& units,
                                                                 QelUint widthMbs, QelUint heightMbs) {
  std::vector<std::vector<QelUint8>> out;
  bool subsetSent = false;
  for (const std::vector<QelUint8>& unit : units) {
    const QelUint type = unit[0] & 31, refIdc = (unit[0] >> 5) & 3;
    const bool slice = type == 1 || type == 5;
    if (slice && !subsetSent) {
      H264DecTestBits subset(3, 15);
      subset.Bits(83, 8).Bits(0, 8).Bits(51, 8).Ue(0).Ue(1).Ue(0).Ue(0).Bits(0, 1).Bits(0, 1);
      subset.Ue(0).Ue(2).Ue(1).Bits(0, 1).Ue(widthMbs * 2 - 1).Ue(heightMbs * 2 - 1).Bits(1, 1).Bits(1, 1);
      subset.Bits(0, 1).Bits(0, 1);
      // No inter-layer deblocking control, dyadic geometry, chroma phase
      // (1, 1), no level prediction, restricted headers; no SVC VUI, no
      // further extension.
      subset.Bits(0, 1).Bits(0, 2).Bits(1, 1).Bits(1, 2).Bits(0, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1);
      out.push_back(subset.Finish());
      subsetSent = true;
    }
    if (slice) {
      H264DecTestBits prefix(refIdc, 14);
      prefix.Bits(1, 1).Bits(type == 5 ? 1 : 0, 1).Bits(0, 6).Bits(1, 1).Bits(0, 3).Bits(0, 4);
      prefix.Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
      if (refIdc != 0) prefix.Bits(0, 1).Bits(0, 1);
      out.push_back(prefix.Finish());
    }
    out.push_back(unit);
    if (slice) {
      H264DecTestBits enhancement(refIdc, 20);
      enhancement.Bits(1, 1).Bits(type == 5 ? 1 : 0, 1).Bits(0, 6).Bits(0, 1).Bits(1, 3).Bits(0, 4);
      enhancement.Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(3, 2);
      enhancement.Ue(0).Ue(7).Ue(1).Bits(0, 4).Ue(0).Bits(0xA5A5, 16);
      out.push_back(enhancement.Finish());
    }
  }
  return out;
}

std::vector<QelUint8> H264DecInteropJoin(const std::vector<std::vector<QelUint8>>& units) {
  std::vector<QelUint8> stream;
  for (const std::vector<QelUint8>& unit : units) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  return stream;
}

TEST_P(H264DecoderInteropTest, BaseLayerIgnoresEnhancementUnits) {
  const H264DecInteropCase& c = GetParam();
  const fs::path stream = folder_ / "s.264", scalable = folder_ / "svc.264", reference = folder_ / "s.yuv",
                 log = folder_ / "peer.log";
  if (!H264DecInteropEncode(c, stream, log)) {
    if (qel::test::RunningInCi()) FAIL() << "encoder missing: " << c.profile;
    GTEST_SKIP() << "encoder missing: " << c.profile;
  }
  const std::string size(c.size);
  const QelUint width = static_cast<QelUint>(std::stoul(size)),
                height = static_cast<QelUint>(std::stoul(size.substr(size.find('x') + 1)));
  const std::vector<std::vector<QelUint8>> units = H264DecInteropWithEnhancement(
      H264DecInteropSplit(H264DecInteropRead(stream)), (width + 15) / 16, (height + 15) / 16);
  {
    std::ofstream out(scalable, std::ios::binary);
    const std::vector<QelUint8> bytes = H264DecInteropJoin(units);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The format is named: scalable units look suspicious to ffmpeg's probe.
  ASSERT_TRUE(H264DecInteropRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-threads", "1", "-f", "h264",
                                 "-i", scalable.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", reference.string()},
                                log))
      << std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(log)), {});
  const std::vector<QelUint8> expected = H264DecInteropRead(reference);
  ASSERT_FALSE(expected.empty());
  for (const bool dropEnhancement : {false, true}) {
    H264DecInteropDecoder decoder;
    ASSERT_TRUE(decoder.valid());
    std::vector<QelUint8> decoded;
    for (const std::vector<QelUint8>& unit : units) {
      const QelUint type = unit[0] & 31;
      if (dropEnhancement && type == 20) continue;
      QelUint outLayer = 0, w = 0, h = 0;
      // A single-layer decoder refuses enhancement slices: beyond its
      // layers (9), or taken for the base layer while that is incomplete
      // and predicting from a layer it does not have (20).
      const QelH264CodecResult r = decoder.Decode(unit, &outLayer);
      if (type == 20) {
        EXPECT_TRUE(r == 9 || r == 20) << r;
        continue;
      }
      ASSERT_EQ(0u, r) << "unit type " << type;
      if (outLayer != 0) {
        ASSERT_TRUE(decoder.Take(&decoded, &w, &h));
      }
    }
    EXPECT_TRUE(decoded == expected) << (dropEnhancement ? "enhancement dropped" : "whole stream");
  }
}

// Units written by OpenH264's encoder (prefix units on), each with its
// temporal id and access unit.
struct H264DecInteropTemporalUnit {
  QelUint temporalId;
  std::vector<QelUint8> bytes;
  int frame;
};

struct H264DecInteropSize {
  int width, height;
};

// OpenH264's encoder with temporal layers and one spatial layer per size
// (the base first); a moving gradient with a bright square gives P
// pictures motion.
std::vector<H264DecInteropTemporalUnit> H264DecInteropEncodeOpenH264(int temporalLayers,
                                                                     const std::vector<H264DecInteropSize>& sizes,
                                                                     int frames) {
  const int kWidth = sizes.back().width, kHeight = sizes.back().height;
  std::vector<H264DecInteropTemporalUnit> units;
  ISVCEncoder* encoder = nullptr;
  if (WelsCreateSVCEncoder(&encoder) != 0 || encoder == nullptr) return units;
  SEncParamExt param;
  encoder->GetDefaultParams(&param);
  param.iUsageType = CAMERA_VIDEO_REAL_TIME;
  param.iPicWidth = kWidth;
  param.iPicHeight = kHeight;
  param.fMaxFrameRate = 30;
  param.iTargetBitrate = 300000;
  param.iRCMode = RC_OFF_MODE;
  param.bEnableFrameSkip = false;
  param.iTemporalLayerNum = temporalLayers;
  param.iSpatialLayerNum = static_cast<int>(sizes.size());
  param.bPrefixNalAddingCtrl = true;
  param.iMultipleThreadIdc = 1;
  param.uiIntraPeriod = 16;
  for (QelSizeT l = 0; l < sizes.size(); ++l) {
    SSpatialLayerConfig& layer = param.sSpatialLayers[l];
    layer.iVideoWidth = sizes[l].width;
    layer.iVideoHeight = sizes[l].height;
    layer.fFrameRate = 30;
    layer.iSpatialBitrate = 300000 / static_cast<int>(sizes.size());
    layer.iDLayerQp = 24 + 4 * static_cast<int>(l);
  }
  if (encoder->InitializeExt(&param) == 0) {
    std::vector<QelUint8> picture(kWidth * kHeight * 3 / 2);
    for (int frame = 0; frame < frames; ++frame) {
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          picture[y * kWidth + x] = static_cast<QelUint8>((x + 3 * frame) * 2 + y +
                                                          ((x / 16 + frame) % 5 == 0 && (y / 16) % 3 == 0 ? 90 : 0));
      std::fill(picture.begin() + kWidth * kHeight, picture.end(), static_cast<QelUint8>(128 + frame));
      SSourcePicture source{};
      source.iColorFormat = videoFormatI420;
      source.iPicWidth = kWidth;
      source.iPicHeight = kHeight;
      source.iStride[0] = kWidth;
      source.iStride[1] = source.iStride[2] = kWidth / 2;
      source.pData[0] = picture.data();
      source.pData[1] = picture.data() + kWidth * kHeight;
      source.pData[2] = source.pData[1] + kWidth * kHeight / 4;
      source.uiTimeStamp = frame * 33;
      SFrameBSInfo info{};
      if (encoder->EncodeFrame(&source, &info) != 0) break;
      for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo& layer = info.sLayerInfo[l];
        std::vector<QelUint8> bytes;
        const QelUint8* at = layer.pBsBuf;
        for (int n = 0; n < layer.iNalCount; ++n) {
          bytes.assign(at, at + layer.pNalLengthInByte[n]);
          at += layer.pNalLengthInByte[n];
          for (std::vector<QelUint8>& unit : H264DecInteropSplit(bytes))
            units.push_back({layer.uiTemporalId, unit, frame});
        }
      }
    }
    encoder->Uninitialize();
  }
  WelsDestroySVCEncoder(encoder);
  return units;
}

std::vector<H264DecInteropTemporalUnit> H264DecInteropEncodeTemporalLayers(int layers, int frames) {
  return H264DecInteropEncodeOpenH264(layers, {{176, 144}}, frames);
}

// What ffmpeg makes of the units joined into an Annex B stream (written to
// folder): its pictures, plane by plane; false when ffmpeg failed.
bool H264DecInteropFfmpegDecode(const std::vector<std::vector<QelUint8>>& units, const fs::path& folder,
                                std::vector<QelUint8>* samples) {
  const fs::path stream = folder / "s.264", reference = folder / "s.yuv", log = folder / "peer.log";
  {
    std::ofstream out(stream, std::ios::binary);
    const std::vector<QelUint8> bytes = H264DecInteropJoin(units);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (!H264DecInteropRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-threads", "1", "-f", "h264", "-i",
                          stream.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", reference.string()},
                         log))
    return false;
  *samples = H264DecInteropRead(reference);
  return true;
}

// Each temporal sub-stream (layers 0..k) decodes as ffmpeg decodes it, and
// has the pictures of those layers only.
TEST(H264DecoderOpenH264Test, EveryTemporalSubStreamEqualsFfmpegs) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  QelH264DecoderInitialize();
  const fs::path folder = fs::temp_directory_path() / ("qel_h264dec_temporal_" + std::to_string(getpid()));
  fs::create_directories(folder);
  constexpr int kLayers = 3, kFrames = 24;
  const std::vector<H264DecInteropTemporalUnit> units = H264DecInteropEncodeTemporalLayers(kLayers, kFrames);
  ASSERT_FALSE(units.empty());
  for (QelUint top = 0; top < kLayers; ++top) {
    std::vector<std::vector<QelUint8>> kept;
    for (const H264DecInteropTemporalUnit& unit : units)
      if (unit.temporalId <= top) kept.push_back(unit.bytes);
    std::vector<QelUint8> expected;
    ASSERT_TRUE(H264DecInteropFfmpegDecode(kept, folder, &expected));
    H264DecInteropDecoder decoder;
    ASSERT_TRUE(decoder.valid());
    std::vector<QelUint8> decoded;
    int pictures = 0;
    for (const std::vector<QelUint8>& unit : kept) {
      QelUint outLayer = 0, w = 0, h = 0;
      ASSERT_EQ(0u, decoder.Decode(unit, &outLayer)) << "unit type " << (unit[0] & 31) << " layers 0.." << top;
      if (outLayer != 0) {
        ASSERT_TRUE(decoder.Take(&decoded, &w, &h));
        ++pictures;
      }
    }
    // Layer k holds every 2^(layers-1-k)-th picture of the dyadic pattern.
    EXPECT_EQ(kFrames >> (kLayers - 1 - top), pictures) << "layers 0.." << top;
    EXPECT_TRUE(decoded == expected) << "layers 0.." << top;
  }
  fs::remove_all(folder);
  QelH264CodecCommonUninitialize();
}

// What OpenH264's own decoder makes of a stream, access unit by access
// unit: the pictures of its top layer, plane by plane.
std::vector<QelUint8> H264DecInteropOpenH264Decode(const std::vector<std::vector<QelUint8>>& accessUnits,
                                                   int* pictures) {
  std::vector<QelUint8> samples;
  ISVCDecoder* decoder = nullptr;
  if (WelsCreateDecoder(&decoder) != 0 || decoder == nullptr) return samples;
  SDecodingParam param{};
  param.uiTargetDqLayer = 0xFF;  // the highest layer of each access unit
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_SVC;
  if (decoder->Initialize(&param) == 0) {
    for (const std::vector<QelUint8>& au : accessUnits) {
      QelUint8* planes[3] = {};
      SBufferInfo info{};
      decoder->DecodeFrameNoDelay(au.data(), static_cast<int>(au.size()), planes, &info);
      if (info.iBufferStatus != 1) continue;
      ++*pictures;
      const SSysMEMBuffer& buffer = info.UsrData.sSystemBuffer;
      for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? buffer.iWidth : buffer.iWidth / 2,
                  h = plane == 0 ? buffer.iHeight : buffer.iHeight / 2;
        const int stride = buffer.iStride[plane == 0 ? 0 : 1];
        for (int r = 0; r < h; ++r)
          samples.insert(samples.end(), planes[plane] + r * stride, planes[plane] + r * stride + w);
      }
    }
    decoder->Uninitialize();
  }
  WelsDestroyDecoder(decoder);
  return samples;
}

struct H264DecInteropSpatialCase {
  const char* name;
  std::vector<H264DecInteropSize> sizes;  // the base layer first
  int temporalLayers;
};

class H264DecoderOpenH264SpatialTest : public ::testing::TestWithParam<H264DecInteropSpatialCase> {};

// Spatial layers as OpenH264 writes them (slices in scalable extension,
// each layer predicted from its own pictures only): the top layer of every
// access unit equals what OpenH264's own decoder makes of the stream, the
// base layer what ffmpeg makes of it.
TEST_P(H264DecoderOpenH264SpatialTest, EveryLayerEqualsItsReference) {
  const H264DecInteropSpatialCase& c = GetParam();
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  QelH264DecoderInitialize();
  const fs::path folder = fs::temp_directory_path() / ("qel_h264dec_spatial_" + std::to_string(getpid()) + c.name);
  fs::create_directories(folder);
  constexpr int kFrames = 20;
  const std::vector<H264DecInteropTemporalUnit> units =
      H264DecInteropEncodeOpenH264(c.temporalLayers, c.sizes, kFrames);
  ASSERT_FALSE(units.empty());
  std::vector<std::vector<QelUint8>> accessUnits(kFrames), all;
  for (const H264DecInteropTemporalUnit& unit : units) {
    const std::vector<QelUint8> bytes = H264DecInteropJoin({unit.bytes});
    std::vector<QelUint8>& au = accessUnits[static_cast<QelSizeT>(unit.frame)];
    au.insert(au.end(), bytes.begin(), bytes.end());
    all.push_back(unit.bytes);
  }
  const QelUint layers = static_cast<QelUint>(c.sizes.size());
  std::vector<std::vector<QelUint8>> expected(layers);
  int referencePictures = 0;
  expected[layers - 1] = H264DecInteropOpenH264Decode(accessUnits, &referencePictures);
  ASSERT_EQ(kFrames, referencePictures);
  ASSERT_TRUE(H264DecInteropFfmpegDecode(all, folder, &expected[0]));
  for (const QelUint shown : {0u, layers - 1}) {
    H264DecInteropDecoder decoder(false, layers);
    ASSERT_TRUE(decoder.valid());
    std::vector<QelUint8> decoded;
    int pictures = 0;
    for (const H264DecInteropTemporalUnit& unit : units) {
      QelUint outLayer = 0, w = 0, h = 0;
      ASSERT_EQ(0u, decoder.Decode(unit.bytes, &outLayer)) << "unit type " << (unit.bytes[0] & 31);
      if (outLayer == layers) {
        ASSERT_TRUE(decoder.Take(&decoded, &w, &h, shown));
        EXPECT_EQ(static_cast<QelUint>(c.sizes[shown].width), w);
        ++pictures;
      }
    }
    EXPECT_EQ(kFrames, pictures);
    EXPECT_EQ(expected[shown].size(), decoded.size()) << "layer " << shown;
    EXPECT_TRUE(decoded == expected[shown]) << "layer " << shown;
  }
  // Enhancement slices lost now and then: every top-layer picture handed
  // out has the top layer's size, and the base layer goes on decoding.
  {
    H264DecInteropDecoder lossy(false, layers);
    int pictures = 0, slices = 0;
    for (const H264DecInteropTemporalUnit& unit : units) {
      if ((unit.bytes[0] & 31) == 20 && ++slices % 3 == 0) continue;
      QelUint outLayer = 0, w = 0, h = 0;
      lossy.Decode(unit.bytes, &outLayer);
      std::vector<QelUint8> picture;
      if (outLayer != 0 && lossy.Take(&picture, &w, &h, layers - 1)) {
        EXPECT_EQ(static_cast<QelUint>(c.sizes.back().width), w);
        EXPECT_EQ(static_cast<QelUint>(c.sizes.back().height), h);
        ++pictures;
      }
    }
    EXPECT_GT(pictures, 0);
  }
  fs::remove_all(folder);
  QelH264CodecCommonUninitialize();
}

INSTANTIATE_TEST_SUITE_P(
    Layers, H264DecoderOpenH264SpatialTest,
    ::testing::Values(H264DecInteropSpatialCase{"Dyadic", {{160, 96}, {320, 192}}, 1},
                      H264DecInteropSpatialCase{"SameSize", {{176, 144}, {176, 144}}, 1},
                      H264DecInteropSpatialCase{"ThreeDyadicTemporal", {{80, 48}, {160, 96}, {320, 192}}, 2}),
    [](const ::testing::TestParamInfo<H264DecInteropSpatialCase>& info) { return std::string(info.param.name); });

// What OpenH264's decoder makes of the units in order, as frames access
// units (see H264DecInteropOpenH264Decode).
std::vector<QelUint8> H264DecInteropOpenH264InOrder(const std::vector<H264DecInteropTemporalUnit>& units, int frames,
                                                    int* pictures) {
  std::vector<std::vector<QelUint8>> accessUnits(static_cast<QelSizeT>(frames));
  for (const H264DecInteropTemporalUnit& unit : units) {
    const std::vector<QelUint8> bytes = H264DecInteropJoin({unit.bytes});
    std::vector<QelUint8>& au = accessUnits[static_cast<QelSizeT>(unit.frame)];
    au.insert(au.end(), bytes.begin(), bytes.end());
  }
  return H264DecInteropOpenH264Decode(accessUnits, pictures);
}

// The top-layer picture of frame n of a stream decoded into samples of
// frames pictures of equal size.
std::vector<QelUint8> H264DecInteropPicture(const std::vector<QelUint8>& samples, int frames, int n) {
  const QelSizeT size = samples.size() / static_cast<QelSizeT>(frames);
  return std::vector<QelUint8>(samples.begin() + static_cast<std::ptrdiff_t>(size * n),
                               samples.begin() + static_cast<std::ptrdiff_t>(size * (n + 1)));
}

// The upper layers of key access units come late, after the next access
// unit (temporal layer 1), as a plug-in gets them when packets are
// reordered; each access unit's picture is asked for when the next one
// starts. The late key picture goes out concealed, then its slices are
// decoded into it in the other bank, so the key pictures after it predict
// from the real picture: from the next key access unit on, every picture
// equals what OpenH264's decoder makes of the stream in order. Dropping the
// late units instead leaves the pictures drifting.
TEST(H264DecoderOpenH264DelayTest, LateUpperLayersOfAKeyAccessUnitAreDecodedIntoItsPicture) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  QelH264DecoderInitialize();
  constexpr int kFrames = 16, kLate = 4;
  const std::vector<H264DecInteropSize> sizes = {{160, 96}, {320, 192}};
  const std::vector<H264DecInteropTemporalUnit> units = H264DecInteropEncodeOpenH264(2, sizes, kFrames);
  ASSERT_FALSE(units.empty());
  int referencePictures = 0;
  const std::vector<QelUint8> expected = H264DecInteropOpenH264InOrder(units, kFrames, &referencePictures);
  ASSERT_EQ(kFrames, referencePictures);
  // The enhancement slices of frame kLate (temporal layer 0, not IDR) after
  // frame kLate + 1.
  std::vector<const H264DecInteropTemporalUnit*> sent, late;
  for (const H264DecInteropTemporalUnit& unit : units) {
    if (unit.frame == kLate && (unit.bytes[0] & 31) == 20) {
      late.push_back(&unit);
      continue;
    }
    if (unit.frame == kLate + 2 && !late.empty()) {
      sent.insert(sent.end(), late.begin(), late.end());
      late.clear();
    }
    sent.push_back(&unit);
  }
  for (const bool dropLate : {false, true}) {
    H264DecInteropDecoder decoder(false, 2);
    ASSERT_TRUE(decoder.valid());
    std::vector<std::vector<QelUint8>> pictures(kFrames);
    int current = -1, shown = -1;
    auto take = [&] {
      std::vector<QelUint8> picture;
      QelUint w = 0, h = 0;
      if (current < 0 || current <= shown || !decoder.Take(&picture, &w, &h, 1)) return;
      EXPECT_EQ(320u, w);
      EXPECT_EQ(192u, h);
      pictures[static_cast<QelSizeT>(current)] = picture;
      shown = current;
    };
    for (const H264DecInteropTemporalUnit* unit : sent) {
      const bool isLate = unit->frame == kLate && (unit->bytes[0] & 31) == 20 && current > kLate;
      if (isLate && dropLate) continue;
      if (unit->frame != current && !isLate) {
        take();
        current = unit->frame;
      }
      QelUint outLayer = 0;
      const QelUint timestamp = 3000u * static_cast<QelUint>(unit->frame + 1);
      const QelH264CodecResult r = decoder.Decode(unit->bytes, &outLayer, unit->temporalId == 0, timestamp);
      // The picture after the late one predicts from its concealed layer.
      if (unit->frame != kLate + 1) EXPECT_EQ(0u, r) << "frame " << unit->frame << " unit " << (unit->bytes[0] & 31);
    }
    take();
    int equal = 0;
    for (int n = 0; n < kFrames; ++n) {
      ASSERT_FALSE(pictures[static_cast<QelSizeT>(n)].empty()) << "frame " << n;
      const bool same = pictures[static_cast<QelSizeT>(n)] == H264DecInteropPicture(expected, kFrames, n);
      if (n < kLate || (!dropLate && n >= kLate + 2))
        EXPECT_TRUE(same) << "frame " << n << " late dropped " << dropLate;
      equal += same ? 1 : 0;
    }
    if (dropLate) EXPECT_EQ(kLate, equal);
  }
  QelH264CodecCommonUninitialize();
}

// An IDR access unit whose two upper layers come late, the top one first:
// its base goes out alone (the banks swap), the top layer's units wait
// until the middle layer is decoded in the other bank and are then
// replayed, so the access units after it predict from the whole IDR
// picture and equal OpenH264's decode of the stream in order.
TEST(H264DecoderOpenH264DelayTest, LateLayersOfAnIdrAccessUnitAreReplayedInLayerOrder) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());
  QelH264DecoderInitialize();
  constexpr int kFrames = 24, kLate = 16;  // the second IDR access unit
  const std::vector<H264DecInteropSize> sizes = {{80, 48}, {160, 96}, {320, 192}};
  const std::vector<H264DecInteropTemporalUnit> units = H264DecInteropEncodeOpenH264(2, sizes, kFrames);
  ASSERT_FALSE(units.empty());
  int referencePictures = 0;
  const std::vector<QelUint8> expected = H264DecInteropOpenH264InOrder(units, kFrames, &referencePictures);
  ASSERT_EQ(kFrames, referencePictures);
  // Dependency layers 2 then 1 of the IDR access unit after the next one.
  auto dependency = [](const H264DecInteropTemporalUnit& unit) {
    return (unit.bytes[0] & 31) == 20 && unit.bytes.size() > 2 ? (unit.bytes[2] >> 4) & 7 : 0;
  };
  std::vector<const H264DecInteropTemporalUnit*> sent, late[3];
  for (const H264DecInteropTemporalUnit& unit : units) {
    if (unit.frame == kLate && dependency(unit) != 0) {
      late[dependency(unit)].push_back(&unit);
      continue;
    }
    if (unit.frame == kLate + 2 && !late[1].empty()) {
      for (const int d : {2, 1}) sent.insert(sent.end(), late[d].begin(), late[d].end());
      late[1].clear();
    }
    sent.push_back(&unit);
  }
  std::vector<std::vector<QelUint8>> pictures(kFrames);
  {
    H264DecInteropDecoder decoder(false, 3);
    ASSERT_TRUE(decoder.valid());
    int current = -1;
    QelUint complete = 0;
    // As a plug-in showing the highest layer its access unit completed.
    auto take = [&] {
      std::vector<QelUint8> picture;
      QelUint w = 0, h = 0;
      if (current < 0 || complete == 0 || !decoder.Take(&picture, &w, &h, complete - 1)) return;
      if (complete == 3) pictures[static_cast<QelSizeT>(current)] = picture;
    };
    for (const H264DecInteropTemporalUnit* unit : sent) {
      const bool isLate = unit->frame == kLate && current > kLate;
      if (unit->frame != current && !isLate) {
        take();
        current = unit->frame;
        complete = 0;
      }
      QelUint outLayer = 0;
      const QelUint timestamp = 3000u * static_cast<QelUint>(unit->frame + 1);
      const QelH264CodecResult r = decoder.Decode(unit->bytes, &outLayer, unit->temporalId == 0, timestamp);
      if (!isLate && outLayer > complete) complete = outLayer;
      // The access unit after the late one misses their references.
      if (unit->frame != kLate + 1) EXPECT_EQ(0u, r) << "frame " << unit->frame << " unit " << (unit->bytes[0] & 31);
    }
    take();
  }
  for (int n = kLate + 2; n < kFrames; ++n)
    EXPECT_TRUE(pictures[static_cast<QelSizeT>(n)] == H264DecInteropPicture(expected, kFrames, n)) << "frame " << n;
  QelH264CodecCommonUninitialize();
}

// Losses by table: which units of the stream are dropped, repeated or
// swapped with the next one.
struct H264DecLossCase {
  const char* name;
  QelSizeT period;
  enum { kDrop, kDuplicate, kSwap } kind;
};

class H264DecoderLossTest : public H264DecoderInteropTest {};

// Drops, repeats and swaps units of the stream by table and feeds the rest
// to a decoder: every picture handed out has the stream's size, and there
// is one per access unit at least.
void H264DecInteropLosses(const std::vector<std::vector<QelUint8>>& units, bool scalable);

TEST_P(H264DecoderLossTest, LossesGiveWholePicturesAndNoCrash) {
  const fs::path stream = folder_ / "s.264", log = folder_ / "peer.log";
  if (!H264DecInteropEncode(GetParam(), stream, log)) {
    if (qel::test::RunningInCi()) FAIL() << "ffmpeg with libx264 missing";
    GTEST_SKIP() << "ffmpeg with libx264 missing";
  }
  const std::vector<std::vector<QelUint8>> avc = H264DecInteropSplit(H264DecInteropRead(stream));
  // The same losses again with scalable units around the base layer (the
  // picture is 13x8 macroblocks).
  H264DecInteropLosses(avc, false);
  H264DecInteropLosses(H264DecInteropWithEnhancement(avc, 13, 8), true);
}

void H264DecInteropLosses(const std::vector<std::vector<QelUint8>>& units, bool scalable) {
  // A picture's first slice starts its access unit, or the prefix unit in
  // front of it does.
  auto startsPicture = [&](QelSizeT i) {
    const QelUint type = units[i][0] & 31;
    return (type == 1 || type == 5) && units[i].size() > 1 && (units[i][1] & 0x80) != 0;
  };
  std::vector<QelSizeT> accessUnits;
  QelSizeT current = 0;
  for (QelSizeT i = 0; i < units.size(); ++i) {
    const bool prefix = (units[i][0] & 31) == 14;
    if ((prefix && i + 1 < units.size() && startsPicture(i + 1)) ||
        (startsPicture(i) && (i == 0 || (units[i - 1][0] & 31) != 14)))
      ++current;
    accessUnits.push_back(current);
  }
  const H264DecLossCase losses[] = {{"drop7", 7, H264DecLossCase::kDrop},
                                    // Every slice comes with two scalable units: a
                                    // period of 3 would hit only one kind.
                                    {scalable ? "drop4" : "drop3", scalable ? 4u : 3u, H264DecLossCase::kDrop},
                                    {"duplicate5", 5, H264DecLossCase::kDuplicate},
                                    {"swap4", 4, H264DecLossCase::kSwap},
                                    {"swap2", 2, H264DecLossCase::kSwap}};
  for (const H264DecLossCase& loss : losses) {
    // Each unit with the access unit it belongs to, as an RTP timestamp
    // would tell it.
    std::vector<std::pair<QelSizeT, const std::vector<QelUint8>*>> sent;
    for (QelSizeT i = 0; i < units.size(); ++i) {
      // Parameter sets arrive (the first three units).
      const bool hit = i >= 3 && i % loss.period == 0;
      if (hit && loss.kind == H264DecLossCase::kDrop) continue;
      sent.emplace_back(accessUnits[i], &units[i]);
      if (hit && loss.kind == H264DecLossCase::kDuplicate) sent.emplace_back(accessUnits[i], &units[i]);
      if (hit && loss.kind == H264DecLossCase::kSwap && i + 1 < units.size()) {
        ++i;
        sent.emplace_back(accessUnits[i], &units[i]);
        std::swap(sent[sent.size() - 1], sent[sent.size() - 2]);
      }
    }
    H264DecInteropDecoder decoder;
    ASSERT_TRUE(decoder.valid());
    int pictures = 0;
    // As the plug-in does at the end of each access unit: a picture with
    // slices missing is concealed and handed out too.
    auto take = [&] {
      std::vector<QelUint8> samples;
      QelUint width = 0, height = 0;
      if (!decoder.Take(&samples, &width, &height)) return;
      EXPECT_EQ(202u, width) << loss.name;
      EXPECT_EQ(118u, height) << loss.name;
      ++pictures;
    };
    QelSizeT accessUnit = 0;
    for (const auto& [au, unit] : sent) {
      if (au != accessUnit) take();
      accessUnit = au;
      QelUint outLayer = 0;
      decoder.Decode(*unit, &outLayer);
    }
    take();
    // One picture per access unit at least (a swap across access units
    // hands out the parts on either side).
    EXPECT_GE(pictures, 40) << loss.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, H264DecoderLossTest,
                         ::testing::Values(H264DecInteropCase{"Loss", "202x118", 40,
                                                              "bframes=0:ref=3:keyint=15:slice-max-size=250",
                                                              "baseline", "testsrc2"}),
                         [](const ::testing::TestParamInfo<H264DecInteropCase>& info) { return info.param.name; });

const H264DecInteropCase kH264DecInteropCases[] = {
    {"IntraOnly", "176x144", 3, "keyint=1:bframes=0", "baseline", "testsrc2"},
    {"OneReference", "320x240", 12, "bframes=0:ref=1", "baseline", "testsrc2"},
    {"SlicesOfBytes", "640x360", 8, "bframes=0:ref=3:slice-max-size=1200", "baseline", "testsrc2"},
    {"SixteenReferences", "176x144", 24, "bframes=0:ref=16:keyint=12", "baseline", "testsrc2"},
    {"OddSizeCropped", "202x118", 10, "bframes=0:ref=2:slice-max-size=300", "baseline", "testsrc2"},
    {"SceneCutsAndDeblockOffsets", "320x240", 20, "bframes=0:keyint=7:deblock=2,-1:qp=36", "baseline", "testsrc2"},
    {"WeightedPrediction", "320x240", 16, "bframes=0:cabac=0:8x8dct=0:weightp=2:ref=3", "main",
     "testsrc2,fade=in:0:12"},
    {"ConstrainedIntraLowQp", "320x240", 10, "bframes=0:constrained-intra=1:qp=8:slice-max-size=900", "baseline",
     "mandelbrot"},
    {"Hd720", "1280x720", 4, "bframes=0:ref=2:slice-max-size=1200:qp=20", "baseline", "mandelbrot"},
    {"High8x8Transform", "320x240", 12, "bframes=0:cabac=0:8x8dct=1:ref=2:slice-max-size=800", "high", "mandelbrot"},
    {"High8x8TransformLowQp", "176x144", 8, "bframes=0:cabac=0:8x8dct=1:qp=12", "high", "testsrc2"},
    {"JvtScalingMatrices", "320x240", 10, "bframes=0:cabac=0:8x8dct=1:cqm=jvt:slice-max-size=900", "high",
     "mandelbrot"},
    {"OwnScalingMatrices", "176x144", 10,
     "bframes=0:cabac=0:8x8dct=1:cqm4i=8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23:cqm4p=20,20,19,19,18,18,17,17,16,"
     "16,15,15,14,14,13,13:cqm8i=10,10,10,11,11,11,12,12,12,13,13,13,14,14,14,15,15,15,16,16,16,17,17,17,18,18,18,19,"
     "19,19,20,20,20,21,21,21,22,22,22,23,23,23,24,24,24,25,25,25,26,26,26,27,27,27,28,28,28,29,29,29,30,30,30,31:"
     "cqm8p=12,12,12,12,13,13,13,13,14,14,14,14,15,15,15,15,16,16,16,16,17,17,17,17,18,18,18,18,19,19,19,19,20,20,20,"
     "20,21,21,21,21,22,22,22,22,23,23,23,23,24,24,24,24,25,25,25,25,26,26,26,26,27,27,27,27",
     "high", "testsrc2"},
    {"OpenH264Slices", "320x240", 20, "slice-mode=n-slices num-slices=4 gop-size=10", "openh264", "ball"},
    {"OpenH264OddSize", "178x100", 12, "slice-mode=n-slices num-slices=3 gop-size=5", "openh264", "smpte"},
};

INSTANTIATE_TEST_SUITE_P(Streams, H264DecoderInteropTest, ::testing::ValuesIn(kH264DecInteropCases),
                         [](const ::testing::TestParamInfo<H264DecInteropCase>& info) { return info.param.name; });

}  // namespace

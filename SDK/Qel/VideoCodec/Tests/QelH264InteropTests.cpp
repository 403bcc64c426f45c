// Our H.264 header readers and writers against ffmpeg's trace_headers:
// streams that libx264 (HRD, SAR, colour description, odd sizes with
// cropping) and OpenH264 write, read by our NAL scanner, VUI and HRD readers
// and SEI walker, must give the values trace_headers prints; and the SPS,
// VUI, HRD and SEI that our writers produce must print as they were given.
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264Nal.h"
#include "VideoCodec/QelH264Sei.h"
#include "VideoCodec/QelH264Sps.h"
#include "VideoCodec/QelH264Vui.h"
#include "VideoCodec/Tests/QelH264TestBits.h"
#include "VideoCodec/Tests/QelH264TraceHeaders.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace qel::test;

using Fields = std::map<std::string, long long>;

void AddHrd(Fields& fields, const QelH264HrdParameters& hrd) {
  fields["cpb_cnt_minus1"] = hrd.cpb_cnt_minus1;
  fields["bit_rate_scale"] = hrd.bit_rate_scale;
  fields["cpb_size_scale"] = hrd.cpb_size_scale;
  for (QelUint i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
    const std::string index = "[" + std::to_string(i) + "]";
    fields["bit_rate_value_minus1" + index] = hrd.bit_rate_value_minus1[i];
    fields["cpb_size_value_minus1" + index] = hrd.cpb_size_value_minus1[i];
    fields["cbr_flag" + index] = hrd.cbr_flag[i];
  }
  fields["initial_cpb_removal_delay_length_minus1"] = hrd.initial_cpb_removal_delay_length_minus1;
  fields["cpb_removal_delay_length_minus1"] = hrd.cpb_removal_delay_length_minus1;
  fields["dpb_output_delay_length_minus1"] = hrd.dpb_output_delay_length_minus1;
  fields["time_offset_length"] = hrd.time_offset_length;
}

// The VUI fields by the names trace_headers gives them; the HRD fields of the
// NAL HRD and of the VCL HRD share names and are checked in turn.
Fields VuiFields(const QelH264VuiParameters& vui, const QelH264HrdParameters& hrd) {
  Fields f;
  f["aspect_ratio_info_present_flag"] = vui.aspect_ratio_info_present_flag;
  f["aspect_ratio_idc"] = vui.aspect_ratio_idc;
  f["sar_width"] = vui.sar_width;
  f["sar_height"] = vui.sar_height;
  f["overscan_info_present_flag"] = vui.overscan_info_present_flag;
  f["overscan_appropriate_flag"] = vui.overscan_appropriate_flag;
  f["video_signal_type_present_flag"] = vui.video_signal_type_present_flag;
  f["video_format"] = vui.video_format;
  f["video_full_range_flag"] = vui.video_full_range_flag;
  f["colour_description_present_flag"] = vui.colour_description_present_flag;
  f["colour_primaries"] = vui.colour_primaries;
  f["transfer_characteristics"] = vui.transfer_characteristics;
  f["matrix_coefficients"] = vui.matrix_coefficients;
  f["chroma_loc_info_present_flag"] = vui.chroma_loc_info_present_flag;
  f["chroma_sample_loc_type_top_field"] = vui.chroma_sample_loc_type_top_field;
  f["chroma_sample_loc_type_bottom_field"] = vui.chroma_sample_loc_type_bottom_field;
  f["timing_info_present_flag"] = vui.timing_info_present_flag;
  f["num_units_in_tick"] = vui.num_units_in_tick;
  f["time_scale"] = vui.time_scale;
  f["fixed_frame_rate_flag"] = vui.fixed_frame_rate_flag;
  f["nal_hrd_parameters_present_flag"] = vui.nal_hrd_parameters_present_flag;
  f["vcl_hrd_parameters_present_flag"] = vui.vcl_hrd_parameters_present_flag;
  f["low_delay_hrd_flag"] = vui.low_delay_hrd_flag;
  f["pic_struct_present_flag"] = vui.pic_struct_present_flag;
  f["bitstream_restriction_flag"] = vui.bitstream_restriction_flag;
  f["motion_vectors_over_pic_boundaries_flag"] = vui.motion_vectors_over_pic_boundaries_flag;
  f["max_bytes_per_pic_denom"] = vui.max_bytes_per_pic_denom;
  f["max_bits_per_mb_denom"] = vui.max_bits_per_mb_denom;
  f["log2_max_mv_length_horizontal"] = vui.log2_max_mv_length_horizontal;
  f["log2_max_mv_length_vertical"] = vui.log2_max_mv_length_vertical;
  f["max_num_reorder_frames"] = vui.max_num_reorder_frames;
  f["max_dec_frame_buffering"] = vui.max_dec_frame_buffering;
  AddHrd(f, hrd);
  return f;
}

// Compares the traced VUI of an SPS (the fields after
// vui_parameters_present_flag) with a VUI record; returns the fields compared.
int ExpectVui(const TracedUnit& sps, const QelH264VuiParameters& vui) {
  int compared = 0;
  bool inVui = false;
  const QelH264HrdParameters* hrd = &vui.nal_hrd;
  for (const auto& [name, value] : sps.fields) {
    if (name == "vui_parameters_present_flag") inVui = true;
    if (!inVui || name == "vui_parameters_present_flag") continue;
    if (name.rfind("rbsp_", 0) == 0) break;
    if (name == "vcl_hrd_parameters_present_flag") hrd = &vui.vcl_hrd;
    const Fields expected = VuiFields(vui, *hrd);
    const auto found = expected.find(name);
    if (found == expected.end()) {
      ADD_FAILURE() << "unexpected field " << name;
      continue;
    }
    EXPECT_EQ(value, found->second) << name;
    ++compared;
  }
  return compared;
}

// Skips seq_parameter_set_data up to vui_parameters_present_flag for the
// profiles the tests make (no scaling matrices, frame coding).
bool SkipToVui(QelH264BitReader* reader) {
  const QelUint profile = QelH264BitReaderReadBits(reader, 8);
  QelH264BitReaderReadBits(reader, 16);
  QelUint value = 0;
  QelH264BitReaderReadUe32(reader, &value);
  if (profile == 100) {
    for (int i = 0; i < 3; ++i) QelH264BitReaderReadUe32(reader, &value);
    QelH264BitReaderReadBits(reader, 1);
    if (QelH264BitReaderReadBits(reader, 1) != 0) return false;  // scaling matrix
  }
  QelH264BitReaderReadUe32(reader, &value);
  QelUint pocType = 0;
  QelH264BitReaderReadUe32(reader, &pocType);
  if (pocType == 0) QelH264BitReaderReadUe32(reader, &value);
  if (pocType == 1) return false;
  for (int i = 0; i < 1; ++i) QelH264BitReaderReadUe32(reader, &value);
  QelH264BitReaderReadBits(reader, 1);
  QelH264BitReaderReadUe32(reader, &value);
  QelH264BitReaderReadUe32(reader, &value);
  if (QelH264BitReaderReadBits(reader, 1) == 0) return false;  // fields
  QelH264BitReaderReadBits(reader, 1);
  if (QelH264BitReaderReadBits(reader, 1) != 0) {
    for (int i = 0; i < 4; ++i) QelH264BitReaderReadUe32(reader, &value);
  }
  return QelH264BitReaderReadBits(reader, 1) == 1 && !QelH264BitReaderIsPastEnd(reader);
}

// The framed payload types and sizes of an SEI as trace_headers printed them.
std::vector<std::pair<long long, long long>> TracedSeiMessages(const TracedUnit& sei) {
  std::vector<std::pair<long long, long long>> messages;
  long long run = 0;
  bool type = true;
  long long pendingType = 0;
  for (const auto& [name, value] : sei.fields) {
    if (name == "ff_byte") run += 255;
    if (name == "last_payload_type_byte") pendingType = run + value, run = 0, type = false;
    if (name == "last_payload_size_byte" && !type)
      messages.emplace_back(pendingType, run + value), run = 0, type = true;
  }
  return messages;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The RBSPs of an Annex B stream's NAL units with their types, by our scanner.
std::vector<std::pair<QelUint8, Bytes>> ScanStream(const Bytes& stream) {
  std::vector<std::pair<QelUint8, Bytes>> units;
  QelBitstream input;
  QelBitstreamConstruct(&input, const_cast<QelUint8*>(stream.data()), static_cast<QelUint>(stream.size()), 0);
  Bytes rbsp(stream.size());
  QelBitstream output;
  QelBitstreamConstruct(&output, rbsp.data(), static_cast<QelUint>(rbsp.size()), 0);
  for (QelBool another = true; another;) {
    QelUint8 refIdc = 0, type = 0;
    const QelH264CodecResult result = QelH264NalReadUnit(&input, &output, &refIdc, &type, &another, true);
    if (result != QEL_H264_RESULT_Ok) {
      ADD_FAILURE() << "scan: " << QelH264CodecResultToString(result);
      break;
    }
    units.emplace_back(type, Bytes(rbsp.begin(), rbsp.begin() + output.size));
  }
  return units;
}

// Walks a stream with our scanner and compares every SPS's VUI and every
// SEI's framing (and user data uuid) with what trace_headers printed;
// returns the SEI units seen.
int ExpectReadersAgree(const std::filesystem::path& stream, const std::filesystem::path& log) {
  const std::vector<TracedUnit> traced = TraceHeaders(stream, log);
  const auto units = ScanStream(ReadFile(stream));
  if (units.size() != traced.size()) {
    ADD_FAILURE() << units.size() << " units scanned, " << traced.size() << " traced";
    return 0;
  }
  int spsSeen = 0, seiSeen = 0;
  for (QelSizeT i = 0; i < units.size(); ++i) {
    const auto& [type, rbsp] = units[i];
    EXPECT_EQ(type, traced[i].Get("nal_unit_type")) << i;
    ExactReader reader(rbsp);
    if (type == 7) {
      if (!SkipToVui(reader.get())) {
        ADD_FAILURE() << "SPS head not understood";
        continue;
      }
      QelH264VuiParameters vui;
      QelH264VuiParametersClear(&vui);
      EXPECT_NE(QelH264VuiParametersRead(&vui, reader.get()), 0u);
      EXPECT_GT(ExpectVui(traced[i], vui), 10);
      ++spsSeen;
    } else if (type == 6) {
      QelUint types[QEL_H264_SEI_MAX_MESSAGES];
      QelUint count = 0;
      EXPECT_EQ(QelH264SeiScanPayloadTypes(rbsp.data(), static_cast<QelUint>(rbsp.size()), types, &count), 0u);
      const auto messages = TracedSeiMessages(traced[i]);
      if (count != messages.size() || count == 0) {
        ADD_FAILURE() << "SEI messages: " << count << " scanned, " << messages.size() << " traced";
        continue;
      }
      QelUint type0 = 0, size0 = 0;
      QelH264SeiReadPayloadType(reader.get(), &type0);
      QelH264SeiReadPayloadSize(reader.get(), &size0);
      EXPECT_EQ(type0, messages[0].first);
      EXPECT_EQ(size0, messages[0].second);
      for (QelUint m = 0; m < count; ++m) EXPECT_EQ(types[m], messages[m].first);
      if (type0 == QEL_H264_SEI_USER_DATA_UNREGISTERED) {  // the encoder's version text
        CountingAllocator allocator;
        QelH264SeiUserDataUnregistered data;
        QelH264SeiUserDataUnregisteredConstructEmpty(&data, allocator);
        EXPECT_EQ(QelH264SeiUserDataUnregisteredRead(&data, reader.get(), size0), 8 * size0);
        for (int b = 0; b < 16; ++b) {
          EXPECT_EQ(data.uuid[b], traced[i].Get("uuid_iso_iec_11578[" + std::to_string(b) + "]"));
        }
        QelH264SeiUserDataUnregisteredDestruct(&data);
      }
      ++seiSeen;
    }
  }
  EXPECT_GE(spsSeen, 1);
  return seiSeen;
}

// A raw stream of `frames` test pictures from libx264; `params` are
// x264 options, empty for none.
bool EncodeX264(const std::filesystem::path& stream, const std::string& size, int frames, const std::string& profile,
                const std::string& params, const std::string& sar, const std::filesystem::path& log) {
  std::vector<std::string> command = {"ffmpeg",
                                      "-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-y",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=rate=10:size=" + size,
                                      "-frames:v",
                                      std::to_string(frames),
                                      "-vf",
                                      "setsar=" + sar,
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-c:v",
                                      "libx264",
                                      "-threads",
                                      "1",
                                      "-profile:v",
                                      profile,
                                      "-b:v",
                                      "300k"};
  if (!params.empty()) command.insert(command.end(), {"-x264-params", params});
  command.push_back(stream.string());
  return RunPeer(command, log, nullptr);
}

struct X264Case {
  const char* name;
  const char* size;
  const char* profile;
  const char* params;
  const char* sar;
};

class H264TraceHeaders : public ::testing::TestWithParam<X264Case> {
 protected:
  TraceFolder folder_;
};

TEST_P(H264TraceHeaders, OurReadersAgreeOnX264Streams) {
  QEL_REQUIRE_FFMPEG_LIBX264(folder_ / "probe.log");
  const X264Case& c = GetParam();
  const auto stream = folder_ / "x264.h264";
  ASSERT_TRUE(EncodeX264(stream, c.size, 3, c.profile, c.params, c.sar, folder_ / "encode.log"));
  EXPECT_GE(ExpectReadersAgree(stream, folder_ / "trace.log"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    X264, H264TraceHeaders,
    ::testing::Values(X264Case{"hrd", "322x182", "baseline", "nal-hrd=cbr:vbv-maxrate=300:vbv-bufsize=600", "4/3"},
                      X264Case{"colour", "640x360", "main", "colorprim=bt709:transfer=bt709:colormatrix=bt709", "7/5"},
                      X264Case{"odd", "178x98", "high", "nal-hrd=vbr:vbv-maxrate=200:vbv-bufsize=400:range=pc", "1/1"}),
    [](const ::testing::TestParamInfo<X264Case>& info) { return std::string(info.param.name); });

// OpenH264 through GStreamer writes its own VUI (and no SEI).
TEST(H264TraceHeadersOpenH264, OurReadersAgree) {
  TraceFolder folder;
  std::string inspect;
  if (!RunPeer({"gst-inspect-1.0", "openh264enc"}, folder / "inspect.log", &inspect)) {
    if (RunningInCi()) FAIL() << "GStreamer openh264enc missing";
    GTEST_SKIP() << "GStreamer openh264enc missing";
  }
  const auto stream = folder / "openh264.h264";
  ASSERT_TRUE(RunPeer(
      {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=3", "!", "video/x-raw,width=176,height=144", "!",
       "openh264enc", "!", "video/x-h264,stream-format=byte-stream", "!", "filesink", "location=" + stream.string()},
      folder / "encode.log", nullptr));
  EXPECT_EQ(ExpectReadersAgree(stream, folder / "trace.log"), 0);
}

// Our SPS (with VUI and two HRDs) and SEI (user data, display orientation,
// and the SVC messages ffmpeg frames but does not decode) in front of an
// x264 stream, so that ffmpeg has pictures to pass: trace_headers must print
// what we asked for.
TEST(H264TraceHeadersWriters, PrintsWhatOurWritersWereGiven) {
  TraceFolder folder;
  QEL_REQUIRE_FFMPEG_LIBX264(folder / "probe.log");
  const auto x264 = folder / "x264.h264";
  ASSERT_TRUE(EncodeX264(x264, "320x180", 1, "baseline", "", "1/1", folder / "encode.log"));

  QelH264Sps sps;
  QelH264SpsConstructForEncoder(&sps, 66, 5, false, 630, 350, 40, 22, 2, 33333333, false);
  sps.vui_parameters_present_flag = 1;
  QelH264VuiParameters& vui = sps.vui;
  vui.aspect_ratio_info_present_flag = 1, vui.aspect_ratio_idc = 255, vui.sar_width = 7, vui.sar_height = 5;
  vui.video_signal_type_present_flag = 1, vui.video_format = 2, vui.colour_description_present_flag = 1;
  vui.colour_primaries = 9, vui.transfer_characteristics = 16, vui.matrix_coefficients = 9;
  vui.chroma_loc_info_present_flag = 1, vui.chroma_sample_loc_type_top_field = 3;
  vui.chroma_sample_loc_type_bottom_field = 4;
  vui.timing_info_present_flag = 1, vui.num_units_in_tick = 1001, vui.time_scale = 60000;
  vui.nal_hrd_parameters_present_flag = 1;
  vui.nal_hrd.cpb_cnt_minus1 = 1, vui.nal_hrd.bit_rate_scale = 2, vui.nal_hrd.cpb_size_scale = 3;
  vui.nal_hrd.bit_rate_value_minus1[0] = 123456, vui.nal_hrd.bit_rate_value_minus1[1] = 654321;
  vui.nal_hrd.cpb_size_value_minus1[0] = 7, vui.nal_hrd.cpb_size_value_minus1[1] = 99999;
  vui.nal_hrd.cbr_flag[1] = 1;
  vui.nal_hrd.initial_cpb_removal_delay_length_minus1 = 23, vui.nal_hrd.cpb_removal_delay_length_minus1 = 15;
  vui.nal_hrd.dpb_output_delay_length_minus1 = 5, vui.nal_hrd.time_offset_length = 24;
  vui.vcl_hrd_parameters_present_flag = 1, vui.vcl_hrd.cpb_cnt_minus1 = 0, vui.vcl_hrd.bit_rate_value_minus1[0] = 5;
  vui.low_delay_hrd_flag = 1, vui.pic_struct_present_flag = 0;
  vui.bitstream_restriction_flag = 1, vui.motion_vectors_over_pic_boundaries_flag = 1;
  vui.log2_max_mv_length_horizontal = 11, vui.log2_max_mv_length_vertical = 10, vui.max_dec_frame_buffering = 2;

  CountingAllocator allocator;
  const QelUint8 uuid[16] = {'Z', 'o', 'k', 'e', 't', 'C', 'o', 'd', 'e', 'c', 'V', 'e', 'r', 'N', 'u', 'm'};
  QelH264SeiUserDataUnregistered version;
  ASSERT_NE(QelH264SeiUserDataUnregisteredConstruct(&version, uuid, reinterpret_cast<const QelUint8*>("4:4.1.12.8"), 10,
                                                    allocator),
            nullptr);
  QelH264SeiDisplayOrientation orientation;
  QelH264SeiDisplayOrientationConstruct(&orientation, 0, 1, 0, 16384, 3);
  const QelUint16 absent[] = {4, 5};
  QelH264SeiLayersNotPresent notPresent;
  QelH264SeiLayersNotPresentConstruct(&notPresent, 2, absent);

  Bytes ours(4096);
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, ours.data(), static_cast<QelUint>(ours.size()), 0);
  QelH264SpsWriteNalUnit(&cursor, &sps, true);
  cursor.examinedPosition = 4;
  QelBitstreamInsertEmulationPrevention(&cursor);
  const QelUint seiStart = cursor.bytePosition;
  QelBitstreamWriteBits(&cursor, 1, 32);
  QelBitstreamWriteNalHeader(&cursor, 0, 6);
  QelBitstreamWriteBits(&cursor, QEL_H264_SEI_USER_DATA_UNREGISTERED, 8);
  QelH264SeiUserDataUnregisteredWrite(&version, &cursor);
  QelBitstreamWriteBits(&cursor, QEL_H264_SEI_DISPLAY_ORIENTATION, 8);
  QelH264SeiDisplayOrientationWrite(&orientation, &cursor);
  QelBitstreamWriteBits(&cursor, QEL_H264_SEI_LAYERS_NOT_PRESENT, 8);
  QelH264SeiLayersNotPresentWrite(&notPresent, &cursor);
  QelBitstreamWriteTrailingBits(&cursor);
  cursor.examinedPosition = seiStart + 4;
  cursor.zeroRun = 0;
  QelBitstreamInsertEmulationPrevention(&cursor);
  ASSERT_FALSE(QelBitstreamHasOverflowed(&cursor));
  ours.resize(cursor.bytePosition);
  const Bytes picture = ReadFile(x264);
  ours.insert(ours.end(), picture.begin(), picture.end());
  const auto stream = folder / "ours.h264";
  WriteFile(stream, ours);

  const std::vector<TracedUnit> traced = TraceHeaders(stream, folder / "trace.log");
  const TracedUnit* ourSps = nullptr;
  const TracedUnit* ourSei = nullptr;
  for (const TracedUnit& unit : traced) {
    if (unit.Get("nal_unit_type") == 7 && unit.Get("seq_parameter_set_id") == 5) ourSps = &unit;
    if (unit.Get("nal_unit_type") == 6 && ourSei == nullptr) ourSei = &unit;
  }
  ASSERT_NE(ourSps, nullptr);
  const Fields head = {{"profile_idc", 66},
                       {"constraint_set0_flag", 1},
                       {"constraint_set2_flag", 1},
                       {"level_idc", 30},
                       {"log2_max_frame_num_minus4", 4},
                       {"pic_order_cnt_type", 2},
                       {"max_num_ref_frames", 2},
                       {"gaps_in_frame_num_allowed_flag", 1},
                       {"pic_width_in_mbs_minus1", 39},
                       {"pic_height_in_map_units_minus1", 21},
                       {"frame_cropping_flag", 1},
                       {"frame_crop_right_offset", 5},
                       {"frame_crop_bottom_offset", 1}};
  for (const auto& [name, value] : head) EXPECT_EQ(ourSps->Get(name), value) << name;
  EXPECT_EQ(ourSps->Get("rbsp_stop_one_bit"), 1);
  EXPECT_GT(ExpectVui(*ourSps, vui), 40);

  ASSERT_NE(ourSei, nullptr);
  const auto messages = TracedSeiMessages(*ourSei);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], (std::pair<long long, long long>{5, 26}));
  EXPECT_EQ(messages[1].first, 47);
  EXPECT_EQ(messages[2].first, 28);
  for (int b = 0; b < 16; ++b) EXPECT_EQ(ourSei->Get("uuid_iso_iec_11578[" + std::to_string(b) + "]"), uuid[b]);
  EXPECT_EQ(ourSei->Get("display_orientation_cancel_flag"), 0);
  EXPECT_EQ(ourSei->Get("hor_flip"), 1);
  EXPECT_EQ(ourSei->Get("anticlockwise_rotation"), 16384);
  EXPECT_EQ(ourSei->Get("display_orientation_repetition_period"), 3);
  QelH264SeiUserDataUnregisteredDestruct(&version);
}

}  // namespace

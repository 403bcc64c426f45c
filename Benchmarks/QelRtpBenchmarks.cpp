// Parsing received RTP and RTCP beside GStreamer's RTP library, over the same
// packets. RTP: the header with its CSRC-free fixed part, a one-byte
// extension of two elements whose data both sides look up, and a 160-byte
// payload whose place both sides find. RTCP: a compound of a receiver report
// with one block, a generic NACK and a FIR; both sides visit every
// subpacket's fields, ours into records it keeps and refills (GStreamer reads
// them in place, so ours does more: it copies every field into a record).
#include "Os/QelMallocAllocator.h"
#include "Rtp/QelRtp.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gst/rtp/gstrtpbuffer.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<QelUint8> RtpPacket() {
  std::vector<QelUint8> bytes{0x90, 0x60, 0x12, 0x34, 0,    0,    0x10, 0,    0xDE, 0xAD, 0xBE, 0xEF,
                              0xBE, 0xDE, 0x00, 0x02, 0x10, 0x94, 0x32, 0x01, 0x02, 0x03, 0,    0};
  bytes.resize(bytes.size() + 160, 0x55);
  return bytes;
}

std::vector<QelUint8> RtcpCompound() {
  return {0x81, 201, 0,    7,   0, 0, 0, 1, 0, 0,    0,   2, 5, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0,
          4,    0,   0,    0,   5, 0, 0, 0, 6, 0x81, 205, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 5,
          0,    0,   0x84, 206, 0, 4, 0, 0, 0, 1,    0,   0, 0, 0, 0, 0, 0, 2, 7, 0, 0, 0};
}

// The module and the foundation under it, started once.
void Start() {
  static const bool started = QelMediaToolsInitialize();
  if (!started) std::abort();
}

// Looks at each element without allocating: what a handler finds.
QelBool Touch(QelRtpExtensionHeaderParser*, const QelDataBuffer* element, QelMediaPayload*, void* sum) {
  *static_cast<QelUint*>(sum) += element->data[0];
  return true;
}

void RtpParse_Qel(benchmark::State& state) {
  Start();
  const std::vector<QelUint8> wire = RtpPacket();
  QelDataBuffer buffer;
  QelDataBufferConstruct(&buffer, wire.size(), QelAllocatorGetDefault());
  std::memcpy(buffer.data, wire.data(), wire.size());
  buffer.length = static_cast<QelUint>(wire.size());
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, QelAllocatorGetDefault());
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 0, nullptr);
  QelUint sum = 0;
  QelRtpExtensionHeaderParser parser;
  QelRtpExtensionHeaderParserConstruct(&parser);
  QelRtpExtensionHeaderParserSetHandler(&parser, 1, Touch, &sum);
  QelRtpExtensionHeaderParserSetHandler(&parser, 3, Touch, &sum);
  for (auto _ : state) {
    QelRtpPacketParse(&packet, &buffer, 0, &payload);
    QelRtpExtensionHeaderParserParseExtension(&parser, &packet.extensionData, nullptr);
    benchmark::DoNotOptimize(payload.data);
  }
  benchmark::DoNotOptimize(sum);
  QelDataBufferDestruct(&payload);
  QelRtpPacketDestruct(&packet);
  QelDataBufferDestruct(&buffer);
}
BENCHMARK(RtpParse_Qel);

void RtpParse_GStreamer(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  std::vector<QelUint8> wire = RtpPacket();
  GstBuffer* buffer =
      gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, wire.data(), wire.size(), 0, wire.size(), nullptr, nullptr);
  QelUint sum = 0;
  for (auto _ : state) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp);
    gpointer data = nullptr;
    guint size = 0;
    if (gst_rtp_buffer_get_extension_onebyte_header(&rtp, 1, 0, &data, &size)) sum += *static_cast<guint8*>(data);
    if (gst_rtp_buffer_get_extension_onebyte_header(&rtp, 3, 0, &data, &size)) sum += *static_cast<guint8*>(data);
    benchmark::DoNotOptimize(gst_rtp_buffer_get_payload(&rtp));
    gst_rtp_buffer_unmap(&rtp);
  }
  benchmark::DoNotOptimize(sum);
  gst_buffer_unref(buffer);
}
BENCHMARK(RtpParse_GStreamer);

void RtcpParse_Qel(benchmark::State& state) {
  Start();
  const std::vector<QelUint8> wire = RtcpCompound();
  QelString bytes;
  QelStringConstructCStrLen(&bytes, reinterpret_cast<const char*>(wire.data()), wire.size(), QelAllocatorGetDefault());
  QelRtcpPacket packet;
  QelRtcpPacketConstruct(&packet, QelAllocatorGetDefault());
  for (auto _ : state) benchmark::DoNotOptimize(QelRtcpPacketAssignFromNetworkPacket(&packet, &bytes));
  QelRtcpPacketDestruct(&packet);
  QelStringDestruct(&bytes);
}
BENCHMARK(RtcpParse_Qel);

void RtcpParse_GStreamer(benchmark::State& state) {
  gst_init(nullptr, nullptr);
  std::vector<QelUint8> wire = RtcpCompound();
  GstBuffer* buffer =
      gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, wire.data(), wire.size(), 0, wire.size(), nullptr, nullptr);
  for (auto _ : state) {
    GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
    gst_rtcp_buffer_map(buffer, GST_MAP_READ, &rtcp);
    GstRTCPPacket packet;
    guint sum = 0;
    for (gboolean more = gst_rtcp_buffer_get_first_packet(&rtcp, &packet); more;
         more = gst_rtcp_packet_move_to_next(&packet)) {
      switch (gst_rtcp_packet_get_type(&packet)) {
        case GST_RTCP_TYPE_RR: {
          sum += gst_rtcp_packet_rr_get_ssrc(&packet);
          guint32 ssrc, highest, jitter, lsr, dlsr;
          guint8 fraction;
          gint32 lost;
          for (guint i = 0; i < gst_rtcp_packet_get_rb_count(&packet); ++i) {
            gst_rtcp_packet_get_rb(&packet, i, &ssrc, &fraction, &lost, &highest, &jitter, &lsr, &dlsr);
            sum += ssrc + fraction + static_cast<guint>(lost) + highest + jitter + lsr + dlsr;
          }
          break;
        }
        default:
          sum += gst_rtcp_packet_fb_get_sender_ssrc(&packet) + gst_rtcp_packet_fb_get_media_ssrc(&packet) +
                 gst_rtcp_packet_fb_get_fci(&packet)[0];
      }
    }
    gst_rtcp_buffer_unmap(&rtcp);
    benchmark::DoNotOptimize(sum);
  }
  gst_buffer_unref(buffer);
}
BENCHMARK(RtcpParse_GStreamer);

}  // namespace

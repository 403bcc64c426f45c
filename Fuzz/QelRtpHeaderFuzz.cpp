// Received RTP packets: the header parse must stay inside the packet, write
// back to the bytes it came from, and its one-byte extension elements must
// reach the five handlers without reading past the extension.
#include "QelRtpFuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QelRtpFuzzStart();
  QelAllocator* heap = QelFuzzCheckedHeap();
  QelDataBuffer buffer = QelRtpFuzzBuffer(data, size);
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, heap);
  QelDataBuffer payload;
  QelDataBufferConstruct(&payload, 0, heap);
  if (QelRtpPacketParse(&packet, &buffer, 0, &payload)) {
    const QelSizeT header = QelRtpPacketGetHeaderSize(&packet);
    QelRtpFuzzCheck(header + payload.length <= size);
    QelRtpFuzzCheck(payload.data == buffer.data + header);
    std::vector<QelUint8> written(header);
    QelRtpFuzzCheck(QelRtpPacketWriteHeader(&packet, written.data()) == written.data() + header);
    QelRtpFuzzCheck(std::memcmp(written.data(), data, header) == 0);

    QelRtpExtensionHeaderParser parser;
    QelRtpExtensionHeaderParserConstruct(&parser);
    const QelRtpExtensionHeaderHandlerCallback handlers[] = {
        QelRtpExtensionEnergyParse, QelRtpExtensionTfrcParse, QelRtpExtensionSessionSeqParse,
        QelRtpExtensionSelSourceIdentifierParse, QelRtpExtensionSelSourceGenerationParse};
    for (QelUint id = 1; id <= QEL_RTP_EXTENSION_HEADER_SLOTS; ++id) {
      QelRtpExtensionHeaderParserSetHandler(&parser, id, handlers[id % 5], nullptr);
    }
    QelMediaPayload media;
    QelRtpFuzzCheck(QelMediaPayloadConstruct(&media, heap) != nullptr);
    const QelBool used = QelRtpExtensionHeaderParserParseExtension(&parser, &packet.extensionData, &media);
    QelRtpFuzzCheck(used == (media.size != 0));
    QelMediaPayloadDestruct(&media);
  }
  QelDataBufferDestruct(&payload);
  QelRtpPacketDestruct(&packet);
  QelDataBufferDestruct(&buffer);
  return 0;
}

// A proxy's answer to CONNECT is outside input, arriving in any split. The
// first byte picks the split points and the permissions; whatever the bytes,
// the scanner must stay within its limit and a found header must start with
// "HTTP" and end with the blank line, and the parser must only refuse cleanly.
#include "QelFuzzHeap.h"
#include "WebProxy/QelCsWebProxyResponse.h"
#include "WebProxy/QelWebProxyModule.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelWebProxyInitialize();
  Check(started);
  if (size == 0) return 0;
  const QelUint8 control = data[0];
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const QelSizeT length = size - 1;
  QelAllocator* heap = QelFuzzHeap();
  QelCsWebProxyResponseScanner scanner;
  QelCsWebProxyResponseScannerConstruct(&scanner, heap);
  QelCsWebProxyResponseScannerReset(&scanner, control >> 6);
  QelString response, challenge;
  QelStringConstructDefault(&response, heap);
  QelStringConstructDefault(&challenge, heap);
  const QelSizeT step = (control & 0x0f) + 1;
  for (QelSizeT at = 0; at < length;) {
    const QelSizeT chunk = step < length - at ? step : length - at;
    QelSizeT consumed = 0;
    const QelCsWebProxyResponseResult result =
        QelCsWebProxyTransportRecvConnectResponse(&scanner, bytes + at, chunk, &response, &consumed);
    if (result == QEL_CSWEBPROXY_RESPONSE_Failed) break;
    if (result == QEL_CSWEBPROXY_RESPONSE_Complete) {
      const std::string_view header(QelStringCStr(&response), QelStringLength(&response));
      Check(consumed <= chunk && header.size() >= 8 && header.substr(0, 4) == "HTTP" &&
            header.substr(header.size() - 4) == "\r\n\r\n");
      const QelCsWebProxySchemePermissions permissions = {static_cast<QelUint8>(control >> 4 & 1),
                                                          static_cast<QelUint8>(control >> 5 & 1),
                                                          static_cast<QelUint8>(control >> 6 & 1)};
      QelCsWebProxyConnectAnswer answer;
      QelStringClear(&challenge);
      if (QelCsWebProxyTransportParseConnectResponse(&response, &permissions, &answer, &challenge)) {
        Check(answer.success || answer.scheme != QEL_CSWEBPROXY_AUTH_None);
      } else {
        Check(answer.status >= QEL_CSWEBPROXY_STATUS_StringFailed &&
              answer.status <= QEL_CSWEBPROXY_STATUS_UnsupportedScheme);
      }
      QelCsWebProxyResponseScannerReset(&scanner, answer.bodyLength);
      at += consumed;
      continue;
    }
    at += chunk;
  }
  QelStringDestruct(&challenge);
  QelStringDestruct(&response);
  QelCsWebProxyResponseScannerDestruct(&scanner);
  return 0;
}

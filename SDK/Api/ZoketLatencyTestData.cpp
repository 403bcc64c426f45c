// One probe of the latency test: a STUN binding request to one reflector on a
// socket of its own, timed from the send to the answer.
#include "Api/Private/ZoketLatencyTestImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketTransport.h"
#include "Ice/QelStunEndpoint.h"
#include "Ice/QelStunMessage.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"

#include <cstdio>
#include <string>

namespace {

constexpr QelUint16 kProbeBindingMethod = 1;
constexpr QelUint16 kProbeRequestClass = 0;
constexpr QelUint16 kProbeMethodBits = 0x3EEF;
constexpr QelUint16 kProbeClassBits = 0x110;
constexpr QelUint16 kProbeSuccessClass = 0x100;
constexpr QelUint16 kProbeMappedAddress = 0x0001;
constexpr QelUint16 kProbeXorMappedAddress = 0x0020;

}  // namespace

struct ZoketLatencyTestDataImpl {
  QelBool constructed;
  QelWeakPtr_ZoketLatencyTestDataImpl self;
  QelAllocator* allocator;
  ZoketLatencyTest owner;
  ZoketTransport transport;
  QelString reflector;
  QelString result;
  QelStunMessage request;
  QelStunEndpoint endpoint;
  QelBool outstanding;
  QelTransportAddress remote;
  QelTransportAddress local;
  QelSocketAddress mapped;
  QelTransportSocketBase* socket;
  QelStunConnection* connection;
  QelBool hasResult;
  QelTime start;
  QelTime elapsed;
  QelFloat64 longitude;
  QelFloat64 latitude;
};

namespace {

// What the probe's construction has built, so that a failure undoes it.
struct ProbeBuilt {
  bool remote = false, local = false, socket = false, endpoint = false, request = false;
};

QelTransport* ProbeUdp(ZoketLatencyTestDataImpl* probe) {
  return QelUdpTransportGetBase(ZoketTransportGetUdpTransport(probe->transport.object));
}

void ProbeStopRequest(ZoketLatencyTestDataImpl* probe) {
  if (!probe->outstanding) return;
  probe->outstanding = false;
  QelStunEndpointStop(&probe->endpoint);
  QelStunEndpointCloseConnection(&probe->endpoint, probe->connection);
  probe->connection = nullptr;
}

void ProbeUndo(ZoketLatencyTestDataImpl* probe, const ProbeBuilt& built) {
  ProbeStopRequest(probe);
  if (built.request) QelStunMessageDestruct(&probe->request);
  if (built.endpoint) QelStunEndpointDestruct(&probe->endpoint);
  if (built.socket) QelTransportDestroySocket(ProbeUdp(probe), probe->socket);
  if (built.local) QelTransportAddressDestruct(&probe->local);
  if (built.remote) QelTransportAddressDestruct(&probe->remote);
  QelStringDestruct(&probe->result);
  QelStringDestruct(&probe->reflector);
  ZoketTransportDestruct(&probe->transport);
  ZoketLatencyTestDestruct(&probe->owner);
  QelWeakPtr_ZoketLatencyTestDataImplDestruct(&probe->self);
}

void ProbeImplDestruct(ZoketLatencyTestDataImpl* probe) {
  ProbeBuilt all;
  all.remote = all.local = all.socket = all.endpoint = all.request = true;
  ProbeUndo(probe, all);
}

void ProbeSetResult(ZoketLatencyTestDataImpl* probe, const QelSocketAddress* address) {
  if (probe->hasResult)
    QEL_LOG(QEL_LOGLEVEL_Debug, ZoketClientGetLogCategory(), "Received response had multiple mapped addresses");
  probe->mapped = *address;
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  QelStringAssignCStr(&probe->result, QelSocketAddressToString(address, text, sizeof text));
  probe->hasResult = true;
}

void ProbeMessageReceived(QelStunEndpoint*, QelStunMessage* message, const QelDataBuffer*, QelStunConnection*, void*,
                          void* transactionUserData, const QelSocketPacketInfo*) {
  auto* impl = static_cast<ZoketLatencyTestDataImpl*>(transactionUserData);
  ZoketLatencyTestData probe;
  if (impl == nullptr || QelSharedPtr_ZoketLatencyTestDataImplConstructFromWeakPtr(&probe, &impl->self) == nullptr)
    return;
  const QelInt category = ZoketClientGetLogCategory();
  if ((message->type & kProbeMethodBits) != kProbeBindingMethod) {
    QEL_LOG(QEL_LOGLEVEL_Warning, category, "Received response not a binding response");
  } else if ((message->type & kProbeClassBits) != kProbeSuccessClass) {
    QEL_LOG(QEL_LOGLEVEL_Warning, category, "Received response not a success response");
  } else {
    for (const QelStunAttribute* attribute = message->attributes.begin; attribute != message->attributes.end;
         ++attribute) {
      if (attribute->type == kProbeMappedAddress || attribute->type == kProbeXorMappedAddress)
        ProbeSetResult(impl, &attribute->parsed.address);
    }
  }
  impl->elapsed = QelTimeGetCurrentMonotonicTime() - impl->start;
  if (impl->hasResult) ZoketLatencyTestReportFirst(&impl->owner, &probe);
  ZoketLatencyTestDataDestruct(&probe);
}

void ProbeRequestEnded(QelStunEndpoint*, QelStunTransactionStatus status, void* transactionUserData) {
  auto* impl = static_cast<ZoketLatencyTestDataImpl*>(transactionUserData);
  if (impl != nullptr && status != QEL_STUNTRANSACTIONSTATUS_Stopped)
    impl->elapsed = QelTimeGetCurrentMonotonicTime() - impl->start;
}

bool ProbeFail(const char* format, const char* text) {
  QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), format, text);
  return false;
}

bool ProbeSend(ZoketLatencyTestDataImpl* probe, ProbeBuilt* built) {
  const char* reflector = QelStringCStr(&probe->reflector);
  QelTransport* udp = ProbeUdp(probe);
  if (!(built->remote = QelTransportAddressConstructFromString(&probe->remote, udp, reflector,
                                                               QelStringLength(&probe->reflector)) != nullptr))
    return ProbeFail("ZoketLatencyTestRun failed to create transport address for %s", reflector);
  const QelSocketAddress* remote = QelTransportAddressGetSocketAddress(&probe->remote);
  const QelUint family = remote != nullptr ? remote->address.family : QEL_ADDRESSFAMILY_Unspecified;
  if (family != QEL_ADDRESSFAMILY_IPv4 && family != QEL_ADDRESSFAMILY_IPv6)
    return ProbeFail("ZoketLatencyTestRun failed to get valid address type (IPv4 or IPv6) for %s", reflector);
  const char* localText = family == QEL_ADDRESSFAMILY_IPv4 ? "0.0.0.0:0" : "[::]:0";
  if (!(built->local = QelTransportAddressConstructFromString(&probe->local, udp, localText,
                                                              std::char_traits<char>::length(localText)) != nullptr))
    return ProbeFail("ZoketLatencyTestRun failed to create local transport address for %s", localText);
  QelInt status = 0;
  if (!(built->socket = (probe->socket = QelTransportCreateSocket(udp, &probe->local, &status)) != nullptr))
    return ProbeFail("Could not construct UDP transport socket for address (%s)", reflector);
  if (!(built->endpoint =
            QelStunEndpointConstruct(&probe->endpoint, udp, probe->socket, true, nullptr, 0, ProbeMessageReceived,
                                     nullptr, ProbeRequestEnded, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     ZoketTransportGetTimerManager(probe->transport.object), probe,
                                     probe->allocator) != nullptr))
    return ProbeFail("Could not construct STUN endpoint for address (%s)", reflector);
  probe->start = QelTimeGetCurrentMonotonicTime();
  probe->elapsed = QEL_TIME_INFINITE;
  if (!QelStunEndpointStart(&probe->endpoint, nullptr, &status)) return false;
  if (!(built->request = QelStunMessageConstruct(&probe->request, kProbeBindingMethod, kProbeRequestClass,
                                                 probe->allocator) != nullptr))
    return ProbeFail("Could not construct STUN binding request for address (%s)", reflector);
  QelInt state = 0;
  probe->connection = QelStunEndpointOpenConnection(&probe->endpoint, &probe->remote, nullptr, probe, &state, &status);
  if (probe->connection == nullptr)
    return ProbeFail("Could not open UDP transport connection for request on (%s)", reflector);
  QelStunTransactionStatus sent = QEL_STUNTRANSACTIONSTATUS_TimedOut;
  if (!QelStunEndpointSendRequest(&probe->endpoint, &probe->request, probe->connection, nullptr, 0, false, probe,
                                  &sent)) {
    QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Could not send binding request for request on (%s): %d",
            reflector, static_cast<int>(sent));
    QelStunEndpointCloseConnection(&probe->endpoint, probe->connection);
    probe->connection = nullptr;
    return false;
  }
  probe->outstanding = true;
  return true;
}

}  // namespace

ZoketLatencyTestData* ZoketLatencyTestDataConstruct(ZoketLatencyTestData* probe, const ZoketLatencyTest* owner,
                                                    const ZoketTransport* transport, const char* host, QelUint16 port,
                                                    QelFloat64 latitude, QelFloat64 longitude,
                                                    QelAllocator* allocator) {
  return qel::api::MakeObject<ZoketLatencyTestDataImpl, ProbeImplDestruct>(
      probe, allocator, [&](ZoketLatencyTestDataImpl* impl, const ZoketLatencyTestData* self) {
        QelWeakPtr_ZoketLatencyTestDataImplConstructFromSharedPtr(&impl->self, self);
        impl->allocator = allocator;
        impl->latitude = latitude;
        impl->longitude = longitude;
        impl->hasResult = false;
        impl->outstanding = false;
        impl->connection = nullptr;
        impl->socket = nullptr;
        impl->elapsed = QEL_TIME_INFINITE;
        ZoketLatencyTestConstructCopy(&impl->owner, owner);
        ZoketTransportConstructCopy(&impl->transport, transport);
        QelStringConstructDefault(&impl->reflector, allocator);
        QelStringConstructDefault(&impl->result, allocator);
        char reflector[300];
        const int length = snprintf(reflector, sizeof reflector, "%s:%d", host, port);
        ProbeBuilt built;
        if (length <= 0 || length >= static_cast<int>(sizeof reflector) ||
            QelStringAssignCStr(&impl->reflector, reflector) == nullptr || !ProbeSend(impl, &built)) {
          ProbeUndo(impl, built);
          return false;
        }
        impl->constructed = true;
        return true;
      });
}

const QelString* ZoketLatencyTestDataGetReflector(ZoketLatencyTestDataImpl* probe) { return &probe->reflector; }

QelBool ZoketLatencyTestDataHasResult(ZoketLatencyTestDataImpl* probe) { return probe->hasResult; }

const QelString* ZoketLatencyTestDataGetResult(ZoketLatencyTestDataImpl* probe) { return &probe->result; }

QelTime ZoketLatencyTestDataGetTime(ZoketLatencyTestDataImpl* probe) { return probe->elapsed; }

QelFloat64 ZoketLatencyTestDataGetLatitude(ZoketLatencyTestDataImpl* probe) { return probe->latitude; }

QelFloat64 ZoketLatencyTestDataGetLongitude(ZoketLatencyTestDataImpl* probe) { return probe->longitude; }

void ZoketLatencyTestDataStop(ZoketLatencyTestDataImpl* probe) { ProbeStopRequest(probe); }

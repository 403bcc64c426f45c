// Conference-server TLS over OpenSSL: library set-up and the component
// watchdog, certificate host-name checks, TLS connections driven over
// memory buffers, and the TLS transport that runs them over any stream
// transport.
#pragma once

#include "Net/QelCsTlsAcceptList.h"
#include "Net/QelCsTlsCert.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsSendQueue.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelCsTlsTransportConnection.h"
#include "Net/QelCsTlsTransportOpenSsl.h"
#include "Net/QelCsTlsTransportSocket.h"
#include "Net/QelCsUtils.h"
#include "Net/QelCsWatchdog.h"

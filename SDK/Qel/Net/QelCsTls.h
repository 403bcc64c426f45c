// Conference-server TLS over OpenSSL: library set-up and the component
// watchdog, certificate host-name checks, and TLS connections driven over
// memory buffers on top of any stream connection.
#pragma once

#include "Net/QelCsTlsAcceptList.h"
#include "Net/QelCsTlsCert.h"
#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsSendQueue.h"
#include "Net/QelCsTlsTransportAddressData.h"
#include "Net/QelCsTlsTransportConnection.h"
#include "Net/QelCsTlsTransportOpenSsl.h"
#include "Net/QelCsTlsTransportSocket.h"
#include "Net/QelCsUtils.h"
#include "Net/QelCsWatchdog.h"

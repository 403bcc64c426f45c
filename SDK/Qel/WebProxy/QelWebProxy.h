// Web proxies: the proxies the user's system would use for a URL.
#pragma once

#include "WebProxy/QelCsWebProxyNegotiate.h"
#include "WebProxy/QelCsWebProxyNtlm.h"
#include "WebProxy/QelCsWebProxyResponse.h"
#include "WebProxy/QelCsWebProxyTransport.h"
#include "WebProxy/QelCsZoketProxyMessage.h"
#include "WebProxy/QelCsZoketProxyUdpTransport.h"
#include "WebProxy/QelWebProxyAddress.h"
#include "WebProxy/QelWebProxyLists.h"
#include "WebProxy/QelWebProxyModule.h"
#include "WebProxy/QelWebProxyResolver.h"
#include "WebProxy/QelWebProxySystem.h"

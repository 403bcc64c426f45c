// The debug log service: keeps the newest 1000 log records and serves them
// over HTTP at "/logRecords" as JSON, or as JSONP for a page that names a
// callback, so that a page or a tool can watch the log while debugging. It
// listens on the loopback address only: its records show identifiers in
// clear.
#pragma once

#include "Api/ZoketLogger.h"
#include "Api/ZoketTransportHandle.h"
#include "Http/QelHttpServer.h"

struct ZoketDebugLogService {
  QelHttpServer* server;
  ZoketMemoryLogger memoryLogger;
  QelAllocator* allocator;
};

// Null, with nothing left behind, when the port cannot be bound.
ZoketDebugLogService* ZoketDebugLogServiceConstruct(ZoketDebugLogService* service, ZoketTransportImpl* transport,
                                                    QelUint16 port, QelAllocator* allocator);
void ZoketDebugLogServiceDestruct(ZoketDebugLogService* service);
ZoketLogger* ZoketDebugLogServiceGetBase(ZoketDebugLogService* service);
// The service's answer to one request: true when the path was "logRecords"
// (any letter case) and the response was filled.
QelBool ZoketDebugLogServiceHandleRequest(ZoketDebugLogService* service, QelHttpRequest* request,
                                          QelHttpResponse* response);
// A JSONP callback name: letters, digits, "_", "$" and ".", not empty.
QelBool ZoketDebugLogServiceIsCallbackName(const char* name);

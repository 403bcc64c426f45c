// The client library's module table and the client module itself.
#include "Api/ZoketClient.h"

#include "Json/QelJson.h"
#include "Os/QelCom.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelStackTrace.h"
#include "Os/QelVersion.h"

#include <cstdlib>
#include <iterator>

namespace {

constexpr const char* kLibraryVersion = "4.1.12.8";
// Longest build tag kept.
constexpr QelSizeT kMaxBuildTag = 255;

struct ClientModule {
  QelInt logCategory = -1;
  QelString version{};
  QelString sdkVersion{};
  QelString buildTag{};
  bool running = false;
};

ClientModule client;
QelInt useCount = 0;

// COM: the library works in whatever apartment its threads are in, and the
// starting thread joins the multithreaded one unless it has one already.
QelBool StartComMode(void) {
  if (setenv("ZOKET_COM_MODE", "any", 1) != 0) return false;
  return QelComIsInitialized() || QelComEnter(QEL_COMMODE_Multi);
}

void StopComMode(void) {
  if (QelComIsInitialized()) QelComLeave();
}

void CrashReport(const char* trace) {
  QelLogPrintf(QEL_LOGLEVEL_Error, client.logCategory, __FILE_NAME__, __LINE__, "CrashHandler_", "CrashHandler: \n%s",
               trace);
}

// The build's release tag without its "$Name:" frame, cut to size.
bool AssignBuildTag(QelString* tag) {
  char name[kMaxBuildTag + 1];
  return QelStringAssignCStr(tag, QelVersionGetReleaseName(name, sizeof name)) != nullptr;
}

void FreeTexts() {
  QelStringDestruct(&client.version);
  QelStringDestruct(&client.sdkVersion);
  QelStringDestruct(&client.buildTag);
}

QelBool StartClientModule(void) {
  client.logCategory = QelLogRegisterCategory("ZoketClient", "Application Client library");
  if (client.logCategory < 0) return false;
  if (!QelCrashHandlerInstall(CrashReport)) {
    client.logCategory = -1;
    return false;
  }
  QelAllocator* heap = QelAllocatorGetDefault();
  QelStringConstructDefault(&client.version, heap);
  QelStringConstructDefault(&client.sdkVersion, heap);
  QelStringConstructDefault(&client.buildTag, heap);
  if (QelStringAssignCStr(&client.version, kLibraryVersion) == nullptr ||
      QelStringAssignCStr(&client.sdkVersion, QelVersionGetString()) == nullptr || !AssignBuildTag(&client.buildTag)) {
    FreeTexts();
    client.logCategory = -1;
    return false;
  }
  // Identifiers that logs mark as sensitive appear hashed until debugging
  // is switched on.
  QelLogSetHashingEnabled(1);
  client.running = true;
  return true;
}

// The crash handler stays installed.
void StopClientModule(void) {
  client.running = false;
  FreeTexts();
  client.logCategory = -1;
}

// In start order; each module starts its own dependencies first and counts
// its own uses, so modules shared by several entries start once.
constexpr QelModuleTableEntry kModules[] = {
    {QelOsInitialize, QelOsUninitialize},      // the foundation runtime
    {StartComMode, StopComMode},               // COM mode
    {QelLogInitialize, QelLogUninitialize},    // logging
    {QelJsonInitialize, QelJsonUninitialize},  // the transport stack: JSON
    {StartClientModule, StopClientModule},     // the client module
};

}  // namespace

QelBool ZoketClientInitialize(void) { return QelModuleInitialize(kModules, std::size(kModules), &useCount); }

void ZoketClientUninitialize(void) {
  if (useCount > 0) QelModuleUninitialize(kModules, std::size(kModules), &useCount);
}

const QelString* ZoketClientGetVersionString(void) { return client.running ? &client.version : nullptr; }

const QelString* ZoketClientGetSdkVersionString(void) { return client.running ? &client.sdkVersion : nullptr; }

const QelString* ZoketClientGetBuildTagString(void) { return client.running ? &client.buildTag : nullptr; }

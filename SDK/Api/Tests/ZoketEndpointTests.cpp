// The endpoint's life: construction and its failures, the library use it
// holds, its id, its worker, and its logging controls.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/ZoketApi.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string EndpointTestText(const QelString* text) { return text != nullptr ? QelStringCStr(text) : "(none)"; }

struct EndpointTestFolder {
  std::string path;
  EndpointTestFolder() {
    char name[] = "/tmp/zoket-endpoint-XXXXXX";
    path = mkdtemp(name);
  }
  ~EndpointTestFolder() { std::system(("rm -rf " + path).c_str()); }
};

class ZoketEndpointTest : public ::testing::Test {
 protected:
  ZoketEndpoint* Make(ZoketEndpoint* endpoint, const char* consoleFilter = nullptr, const char* fileFilter = nullptr,
                      const char* fileName = nullptr, const char* viewId = nullptr) {
    return ZoketEndpointConstruct(endpoint, viewId, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, consoleFilter, fileFilter,
                                  fileName, allocator);
  }
  qel::test::CountingAllocator allocator;
};

TEST_F(ZoketEndpointTest, AnEndpointHoldsTheLibraryFromConstructionToDestruction) {
  ZoketEndpoint endpoint;
  ASSERT_NE(Make(&endpoint), nullptr);
  EXPECT_NE(ZoketClientGetVersionString(), nullptr);
  ZoketEndpoint second;
  ASSERT_NE(Make(&second), nullptr);
  ZoketTransport a, b;
  ASSERT_NE(ZoketEndpointGetTransport(endpoint.object, &a), nullptr);
  ASSERT_NE(ZoketEndpointGetTransport(second.object, &b), nullptr);
  EXPECT_EQ(a.object, b.object);
  ZoketTransportDestruct(&a);
  ZoketTransportDestruct(&b);
  EXPECT_EQ(EndpointTestText(ZoketEndpointGetId(endpoint.object)), EndpointTestText(ZoketEndpointGetId(second.object)));
  ZoketEndpointDestruct(&second);
  ZoketEndpointDestruct(&endpoint);
  EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
  allocator.ExpectNoLeaks();
}

TEST_F(ZoketEndpointTest, AFailedConstructionLeavesNoLibraryUseAndNoMemory) {
  const struct {
    const char* name;
    const char* consoleFilter;
    const char* fileFilter;
    const char* fileName;
    const char* viewId;
  } cases[] = {
      {"refused console filter", "[[not a filter", nullptr, nullptr, nullptr},
      {"file logger that cannot open", nullptr, "warning", "/nonexistent-folder/x/client.log", nullptr},
      {"view that no element delivered", nullptr, nullptr, nullptr, "scene-never-added"},
      {"number-looking view id", nullptr, nullptr, nullptr, "140737488355328"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZoketEndpoint endpoint;
    EXPECT_EQ(Make(&endpoint, c.consoleFilter, c.fileFilter, c.fileName, c.viewId), nullptr);
    EXPECT_EQ(endpoint.ref, nullptr);
    EXPECT_EQ(ZoketClientGetVersionString(), nullptr);
    allocator.ExpectNoLeaks();
  }
}

TEST_F(ZoketEndpointTest, RenderersOfViewsJoinTheEndpointsListUntilRemoved) {
  ASSERT_TRUE(ZoketClientInitialize());  // keeps the registry across the endpoints
  const QelRect area{0, 0, 640, 360};
  int sceneObject = 0;
  auto* scene = reinterpret_cast<QelScene*>(&sceneObject);
  ASSERT_TRUE(ZoketLocalRendererAddSceneFromBrowser("endpoint-main", scene, &area, allocator));
  ASSERT_TRUE(ZoketLocalRendererAddSceneFromBrowser("endpoint-side", scene, &area, allocator));
  {
    ZoketEndpoint endpoint;
    ASSERT_NE(Make(&endpoint, nullptr, nullptr, nullptr, "endpoint-main"), nullptr);
    ZoketEndpointImpl* e = endpoint.object;
    EXPECT_TRUE(e->composite);
    EXPECT_EQ(EndpointTestText(ZoketLocalRendererGetId(e->compositeRenderer.object)), "endpoint-main");
    EXPECT_EQ(ZoketEndpointGetRendererCount(e), 1u);
    EXPECT_FALSE(ZoketEndpointCreateRendererFromViewId(e, "endpoint-none", 0, 0, 10, 10));
    EXPECT_FALSE(ZoketEndpointCreateRendererFromViewId(e, nullptr, 0, 0, 10, 10));
    ZoketLocalMonitor monitor{};
    EXPECT_FALSE(ZoketEndpointCreateRenderer(e, &monitor, 640, 360));  // no windows yet
    ASSERT_TRUE(ZoketEndpointCreateRendererFromViewId(e, "endpoint-side", 0, 0, 10, 10));
    EXPECT_EQ(ZoketEndpointGetRendererCount(e), 2u);
    ZoketLocalRenderer side;
    ASSERT_NE(ZoketLocalRendererGetFromBrowser(&side, "endpoint-side"), nullptr);
    ZoketEndpointRemoveRenderer(e, &side);
    ZoketEndpointRemoveRenderer(e, &side);
    EXPECT_EQ(ZoketEndpointGetRendererCount(e), 1u);
    ZoketLocalRendererDestruct(&side);
    ZoketEndpointDestruct(&endpoint);
  }
  EXPECT_TRUE(ZoketLocalRendererRemoveSceneFromBrowser("endpoint-main", scene));
  EXPECT_TRUE(ZoketLocalRendererRemoveSceneFromBrowser("endpoint-side", scene));
  ZoketClientUninitialize();
  allocator.ExpectNoLeaks();
}

// Run, as the endpoint runs it, under a use of the foundation: the seed comes
// from its random generator.
TEST_F(ZoketEndpointTest, TheIdIsAKeyedHashOfTheMachineIdOrOfAKeptSeed) {
  ASSERT_TRUE(QelOsInitialize());
  EndpointTestFolder folder;
  const std::string machineId = folder.path + "/machine-id";
  const std::string seed = folder.path + "/state/endpoint-id";
  std::ofstream(machineId) << "0123456789abcdef0123456789abcdef\n";
  QelString first, again, fromSeed, seedAgain;
  for (QelString* text : {&first, &again, &fromSeed, &seedAgain}) QelStringConstructDefault(text, allocator);
  ASSERT_TRUE(ZoketEndpointIdGet(machineId.c_str(), seed.c_str(), &first));
  ASSERT_TRUE(ZoketEndpointIdGet(machineId.c_str(), seed.c_str(), &again));
  EXPECT_EQ(EndpointTestText(&first), EndpointTestText(&again));
  EXPECT_EQ(QelStringLength(&first), 40u);
  EXPECT_EQ(EndpointTestText(&first).find("0123456789abcdef"), std::string::npos);
  EXPECT_NE(access(seed.c_str(), F_OK), 0);  // no seed while the machine id reads

  const std::string missing = folder.path + "/no-machine-id";
  ASSERT_TRUE(ZoketEndpointIdGet(missing.c_str(), seed.c_str(), &fromSeed));
  ASSERT_TRUE(ZoketEndpointIdGet(missing.c_str(), seed.c_str(), &seedAgain));
  EXPECT_EQ(EndpointTestText(&fromSeed), EndpointTestText(&seedAgain));
  EXPECT_NE(EndpointTestText(&fromSeed), EndpointTestText(&first));
  EXPECT_FALSE(ZoketEndpointIdGet(missing.c_str(), nullptr, &seedAgain));
  for (QelString* text : {&first, &again, &fromSeed, &seedAgain}) QelStringDestruct(text);
  QelOsUninitialize();
}

std::atomic<int> endpointTestRuns{0};

TEST_F(ZoketEndpointTest, WorkRunsOnTheWorkerUntilTheEndpointIsDisabled) {
  ZoketEndpoint endpoint;
  ASSERT_NE(Make(&endpoint), nullptr);
  QelProperties bag;
  QelPropertiesConstruct(&bag, allocator);
  endpointTestRuns = 0;
  ASSERT_TRUE(ZoketEndpointExecuteAsync(
      endpoint.object, [](QelProperties*) { ++endpointTestRuns; }, &bag));
  ZoketEndpointDisable(endpoint.object);
  ZoketEndpointDisable(endpoint.object);
  EXPECT_EQ(endpointTestRuns.load(), 1);  // the worker finished its queue as it went
  EXPECT_FALSE(ZoketEndpointExecuteAsync(
      endpoint.object, [](QelProperties*) { ++endpointTestRuns; }, &bag));
  QelPropertiesDestruct(&bag);
  ZoketEndpointDestruct(&endpoint);
  EXPECT_EQ(endpointTestRuns.load(), 1);
  allocator.ExpectNoLeaks();
}

ZoketEndpoint endpointTestLastHolder{};

// The endpoint's last reference dropped by work on its own worker: the
// endpoint goes, and its worker does not wait for itself.
TEST_F(ZoketEndpointTest, TheLastReferenceDroppedOnTheWorkerDestroysTheEndpoint) {
  ASSERT_NE(Make(&endpointTestLastHolder), nullptr);
  QelProperties bag;
  QelPropertiesConstruct(&bag, allocator);
  endpointTestRuns = 0;
  ASSERT_TRUE(ZoketEndpointExecuteAsync(
      endpointTestLastHolder.object,
      [](QelProperties*) {
        ZoketEndpointDestruct(&endpointTestLastHolder);
        ++endpointTestRuns;
      },
      &bag));
  QelPropertiesDestruct(&bag);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((endpointTestRuns.load() == 0 || allocator.liveBlocks() > 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(endpointTestRuns.load(), 1);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST_F(ZoketEndpointTest, TheFileLoggerStartsOnceInTheGivenOrTemporaryFolder) {
  EndpointTestFolder folder;
  setenv("TMPDIR", folder.path.c_str(), 1);
  ZoketEndpoint endpoint;
  ASSERT_NE(Make(&endpoint), nullptr);
  EXPECT_FALSE(ZoketEndpointSetFileLoggerFilter(endpoint.object, "info"));
  // A refused filter still starts the logger.
  EXPECT_TRUE(ZoketEndpointEnableFileLogger(endpoint.object, nullptr, "[[bad"));
  EXPECT_FALSE(ZoketEndpointEnableFileLogger(endpoint.object, nullptr, nullptr));
  EXPECT_EQ(access((folder.path + "/ZoketClient.log").c_str(), F_OK), 0);
  EXPECT_TRUE(ZoketEndpointSetFileLoggerFilter(endpoint.object, "info"));
  EXPECT_TRUE(ZoketEndpointSetFileLoggerLevelAndCategory(endpoint.object, "debug", "ZoketClient", true));
  EXPECT_FALSE(ZoketEndpointSetFileLoggerLevelAndCategory(endpoint.object, "debug", "NoSuchCategory", true));
  static std::atomic<int> compressed{-1};
  EXPECT_TRUE(ZoketEndpointCompressLogs(
      endpoint.object, (folder.path + "/logs.zip").c_str(),
      [](const ZoketEndpoint*, const char*, ZoketEndpointLogCompressionResult r) { compressed = r; }));
  EXPECT_EQ(compressed.load(), ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_MiscError);
  ZoketEndpointDestruct(&endpoint);
  unsetenv("TMPDIR");
}

std::atomic<int> endpointTestLogged{0};

TEST_F(ZoketEndpointTest, TheLogListenerSharesTheConsoleFilterAndStopsWhenUnregistered) {
  ZoketEndpoint endpoint;
  ASSERT_NE(Make(&endpoint), nullptr);
  endpointTestLogged = 0;
  const QelInt category = ZoketClientGetLogCategory();
  ASSERT_TRUE(ZoketEndpointRegisterLogEventListener(
      endpoint.object,
      [](const ZoketEndpoint*, const ZoketLogRecord* record) {
        if (std::string(record->message).find("endpoint listener test") != std::string::npos) ++endpointTestLogged;
      },
      "error"));
  QEL_LOG(QEL_LOGLEVEL_Warning, category, "endpoint listener test: filtered out");
  QEL_LOG(QEL_LOGLEVEL_Error, category, "endpoint listener test: passes");
  EXPECT_EQ(endpointTestLogged.load(), 1);
  EXPECT_TRUE(ZoketEndpointSetConsoleLoggerFilter(endpoint.object, "warning"));
  QEL_LOG(QEL_LOGLEVEL_Warning, category, "endpoint listener test: passes now");
  EXPECT_EQ(endpointTestLogged.load(), 2);
  EXPECT_FALSE(ZoketEndpointSetConsoleLoggerFilter(endpoint.object, "[[bad"));
  EXPECT_TRUE(ZoketEndpointUnregisterLogEventListener(endpoint.object));
  QEL_LOG(QEL_LOGLEVEL_Error, category, "endpoint listener test: after");
  EXPECT_EQ(endpointTestLogged.load(), 2);
  ZoketEndpointDestruct(&endpoint);
}

}  // namespace

namespace {

// A job that, once the page has started to disable the endpoint, posts to
// the same endpoint (as a user that goes inside a job queues its stop).
std::atomic<bool> endpointTestDisabling{false};
std::atomic<int> endpointTestPosted{-1};

void EndpointTestNoJob(QelProperties*) {}

void EndpointTestPostDuringDisable(QelProperties* properties) {
  const auto* endpoint = static_cast<const ZoketEndpoint*>(QelPropertiesGetSharedPtr(properties, "pointer"));
  while (!endpointTestDisabling) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  QelProperties bag;
  QelPropertiesConstruct(&bag, QelAllocatorGetDefault());
  endpointTestPosted = ZoketEndpointExecuteAsync(endpoint->object, EndpointTestNoJob, &bag) ? 1 : 0;
  QelPropertiesDestruct(&bag);
}

TEST_F(ZoketEndpointTest, DisablingWaitsForAJobThatPostsToTheEndpoint) {
  ZoketEndpoint endpoint;
  ASSERT_NE(Make(&endpoint), nullptr);
  QelProperties bag;
  ASSERT_NE(QelPropertiesConstruct(&bag, allocator), nullptr);
  ASSERT_TRUE(QelPropertiesSetSharedPtr(&bag, "pointer", &endpoint, false));
  ASSERT_TRUE(ZoketEndpointExecuteAsync(endpoint.object, EndpointTestPostDuringDisable, &bag));
  QelPropertiesDestruct(&bag);
  endpointTestDisabling = true;
  ZoketEndpointDisable(endpoint.object);
  EXPECT_EQ(endpointTestPosted, 0);
  ZoketEndpointDestruct(&endpoint);
}

}  // namespace

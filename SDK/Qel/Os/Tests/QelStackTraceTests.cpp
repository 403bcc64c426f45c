#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Exported (the tests link with their symbols exported), so that the trace
// can name it.
__attribute__((noinline)) void TraceFromKnownFunction(bool symbols, QelUint frames, char* buffer, QelSizeT size) {
  QelStackTraceGet(buffer, size, frames, symbols, " | ");
}

namespace {

using qel::test::IsAddress;

std::vector<std::string> Trace(bool symbols, QelUint frames) {
  char buffer[4096];
  TraceFromKnownFunction(symbols, frames, buffer, sizeof buffer);
  return qel::test::Split(buffer, " | ");
}

class QelStackTrace : public qel::test::OsRuntimeTest {};

TEST_F(QelStackTrace, AddressesOnlyWithoutSymbols) {
  const std::vector<std::string> frames = Trace(false, 3);
  ASSERT_EQ(frames.size(), 3u);
  for (const std::string& frame : frames) EXPECT_TRUE(IsAddress(frame)) << frame;
}

TEST_F(QelStackTrace, AtMost32FramesInnermostCallerFirst) {
  const std::vector<std::string> frames = Trace(true, 50);
  EXPECT_LE(frames.size(), 32u);
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames[0].find("TraceFromKnownFunction(bool, unsigned int, char*, unsigned long)+"), std::string::npos)
      << frames[0];
}

TEST_F(QelStackTrace, SymbolsNeedStartUp) {
  QelStackTraceUninitialize();
  const std::vector<std::string> frames = Trace(true, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(IsAddress(frames[0])) << frames[0];
  QelStackTraceInitialize();
}

TEST_F(QelStackTrace, ABufferOfSizeZeroIsLeftAlone) {
  char buffer[4] = "abc";
  EXPECT_EQ(QelStackTraceGet(buffer, 0, 5, false, "\n"), nullptr);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(QelStackTraceGet(buffer, 1, 5, false, "\n"), buffer);
  EXPECT_STREQ(buffer, "");
}

void PrintTrace(const char* trace) {
  std::fprintf(stderr, "crash reported:\n%s\nend of report\n", trace);
  std::fflush(stderr);
}

TEST_F(QelStackTrace, ACrashIsReportedAndPassedOn) {
  EXPECT_EXIT(
      {
        QelCrashHandlerInstall(&PrintTrace);
        std::raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "crash reported:\n.*\nend of report");
}

int callbackCalls = 0;
int previousCalls = 0;
void CountReport(const char*) { ++callbackCalls; }
void CountPrevious(int) { ++previousCalls; }

TEST_F(QelStackTrace, OnlyTheFirstCrashIsReportedButEveryOneIsPassedOn) {
  EXPECT_EXIT(
      {
        std::signal(SIGFPE, &CountPrevious);
        QelCrashHandlerInstall(&CountReport);
        QelCrashHandlerReinstall();  // must not make the handler pass on to itself
        std::raise(SIGFPE);
        std::raise(SIGFPE);
        std::exit(callbackCalls == 1 && previousCalls == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(QelStackTrace, WithoutACallbackNothingIsReportedYet) {
  EXPECT_EXIT(
      {
        std::signal(SIGILL, &CountPrevious);
        QelCrashHandlerInstall(nullptr);
        std::raise(SIGILL);
        QelCrashHandlerInstall(&CountReport);
        std::raise(SIGILL);
        std::exit(callbackCalls == 1 && previousCalls == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

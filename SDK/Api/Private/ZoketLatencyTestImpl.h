// What a probe tells its test, for the latency test's own sources.
#pragma once

#include "Api/ZoketLatencyTest.h"

// The probe's first binding success: the test reports it when it is the
// run's first result. Runs on the network thread.
void ZoketLatencyTestReportFirst(const ZoketLatencyTest* owner, const ZoketLatencyTestData* probe);

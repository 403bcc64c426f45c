// A peer program that may be missing: the test skips locally and fails
// under CI=true, where every peer is installed.
#pragma once

#include "Support/QelPeerProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#define QEL_REQUIRE_PEER(path)                                      \
  do {                                                              \
    if (access((path), X_OK) != 0) {                                \
      if (qel::test::RunningInCi()) FAIL() << (path) << " missing"; \
      GTEST_SKIP() << (path) << " missing";                         \
    }                                                               \
  } while (false)

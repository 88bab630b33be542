// What the engines' tests share: a fresh sandbox in a temporary folder, fresh user defaults, a
// virtual clock and a fake machine whose figures the test sets. Nothing here claims memory or
// fills a disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"

namespace tidora::testing {

class CleanTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kMiB = 1024 * 1024;

  void SetUp() override {
    fake_ = std::make_shared<platform::FakeSystemSource>();
    platform::System::setSource(fake_);
  }

  void TearDown() override { platform::System::setSource(nullptr); }

  platform::testing::ScopedSandbox home_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  std::shared_ptr<platform::FakeSystemSource> fake_;
};

}  // namespace tidora::testing

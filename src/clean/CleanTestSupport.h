// What the engines' tests share: a fresh sandbox in a temporary folder, fresh user defaults, a
// virtual clock and a fake machine whose figures the test sets. Nothing here claims memory or
// fills a disk.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"

namespace tidora::testing {

class CleanTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kMiB = 1024 * 1024;

  void SetUp() override {
    std::random_device random;
    home_ = std::filesystem::temp_directory_path() /
            ("tidora-clean-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(home_);
    platform::Sandbox::setHome(home_);
    platform::UserDefaults::resetStandardForTesting();
    clock_ = std::make_shared<platform::VirtualClock>(1700000000.0);
    platform::Clock::install(clock_);
    fake_ = std::make_shared<platform::FakeSystemSource>();
    platform::System::setSource(fake_);
  }

  void TearDown() override {
    platform::System::setSource(nullptr);
    platform::Clock::install(nullptr);
    platform::Sandbox::setHome({});
    platform::UserDefaults::resetStandardForTesting();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::filesystem::path home_;
  std::shared_ptr<platform::VirtualClock> clock_;
  std::shared_ptr<platform::FakeSystemSource> fake_;
};

}  // namespace tidora::testing

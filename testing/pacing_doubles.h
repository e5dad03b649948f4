// Test doubles for hashing under a pacer: a pacer with fixed answers that counts its questions, a sleep
// that records instead of waiting, and fixed battery and processor readers.
#pragma once

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/index/fingerprint.h"
#include "platform/desktop/battery.h"
#include "platform/desktop/cpu_load.h"

namespace tavlin::testing {

class ScriptedPacer : public index::HashPacer {
 public:
  ScriptedPacer(bool battery = false, bool busy = false) : battery_(battery), busy_(busy) {}
  bool on_battery() override {
    ++battery_questions;
    order.push_back('b');
    return battery_;
  }
  bool cpu_busy() override {
    ++busy_questions;
    order.push_back('c');
    return busy_;
  }
  int battery_questions = 0;
  int busy_questions = 0;
  std::string order;  // 'b' and 'c' in the order asked

 private:
  bool battery_;
  bool busy_;
};

struct RecordedSleeps {
  std::vector<std::chrono::milliseconds> waits;
  index::SleepFor sleep() {
    return [this](std::chrono::milliseconds wait) { waits.push_back(wait); };
  }
};

class FixedBattery : public platform::BatteryReader {
 public:
  explicit FixedBattery(platform::BatteryReading reading) : reading_(std::move(reading)) {}
  platform::BatteryReading first_battery() override {
    ++reads;
    return reading_;
  }
  int reads = 0;

 private:
  platform::BatteryReading reading_;
};

class FixedCpuLoad : public platform::CpuLoadReader {
 public:
  explicit FixedCpuLoad(float usage) : usage_(usage) {}
  float refresh_usage() override {
    ++refreshes;
    return usage_;
  }
  int refreshes = 0;

 private:
  float usage_;
};

}  // namespace tavlin::testing

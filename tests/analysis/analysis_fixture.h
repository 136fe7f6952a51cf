// Test fixture of the analysis suites: the shared records allocated once per suite, a fresh
// working network and nine empty channels per test, message boxes answered with OK and recorded,
// and a small builder that draws networks into the working network.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

class AnalysisRecords : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override
  {
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
    setBlock(kBlock512, kRate48000);
    resetAllChannelNetworks();
    resetWorkingNetwork();
    gOutputMode = kOutputs16;
  }
  void TearDown() override { platform::clearUiAutomation(); }

  static void setBlock(int bufferSizeIndex, int rateIndex)
  {
    OV_Buffer_Size = bufferSizeIndex;
    pr_file->settings.OV_Sampling = rateIndex;
    buildStartupGrids();
  }

  std::vector<std::string> boxTexts() const
  {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
  }

  std::vector<platform::MessageBoxRequest> boxes;
};

// Draws components slot by slot into the working network (or a stored block), with their nets;
// the values keep the working-network defaults unless set.
class NetworkDrawing {
 public:
  explicit NetworkDrawing(int netCount) { gNetCount = netCount; }

  int input(int net, float port = 1.0f)
  {
    const int slot = add(kKindInputTerminal, net, net);
    gWorkComponentValues[slot].inputPort = port;
    return slot;
  }
  int ground(int net) { return add(kKindGround, net, net); }
  int joint(int net) { return add(kKindJoint, net, net); }
  int port(int netA, int netB, float number)
  {
    const int slot = add(kKindOutputPort, netA, netB);
    gWorkComponentValues[slot].outputPort = number;
    gWorkComponentValues[slot].outputGainDb = 0.0f;
    return slot;
  }
  int filter(int netA, int netB, int type, int slope, float fcHz)
  {
    const int slot = add(kKindFilter, netA, netB);
    ComponentValues& v = gWorkComponentValues[slot];
    v.filterType = static_cast<float>(type);
    v.filterSlope = static_cast<float>(slope);
    v.frequencyHz = fcHz;
    v.gainDb = 0.0f;
    return slot;
  }
  int roomEqualiser(int netA, int netB) { return add(kKindRoomEqualiser, netA, netB); }

  ComponentValues& values(int slot) { return gWorkComponentValues[slot]; }

 private:
  int add(int kind, int netA, int netB)
  {
    NetworkComponent& c = gWorkComponents[next_];
    c.kind = kind;
    c.netA = netA;
    c.netB = netB;
    gComponentCount = next_ + 1;
    return next_++;
  }
  int next_ = 0;
};

// Runs netlists as the program does: the start-up hooks once, then a current
// simulation made from a request and run; the list and data files live in a
// private folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runcontrol/RunRequest.h"
#include "runcontrol/Simulation.h"
#include "platform/results/tests/support/RawFileReader.h"
#include "reader/tests/support/NetlistFiles.h"
#include "platform/support/MessageHandler.h"

class RunFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // A request for the netlist written to "<name>.cir", its list file
  // "<name>.out" and its data file "<name>.raw" beside it.
  RunRequest requestFor(const std::string& name, const std::string& netlist);
  // Makes the request the current simulation and runs it; the run result.
  int run(const RunRequest& request);
  std::string listFile(const std::string& name) const;
  RawFileContents rawFile(const std::string& name) const;

  NetlistFiles files;
  StringMessageHandler messages;
  std::string console; // what the run wrote to standard output
};

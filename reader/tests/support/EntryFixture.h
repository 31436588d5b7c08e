// A circuit description over the entry test devices, with helpers that enter
// device lines, define models and read back what the lines produced.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reader/circ/CircuitDescription.h"
#include "reader/entry/ModelDefRef.h"
#include "reader/line/NetlistLine.h"
#include "reader/subckt/SubcktCallContext.h"
#include "reader/tests/support/EntryTestDevices.h"

class EntryFixture : public ::testing::Test {
protected:
  EntryFixture();
  ~EntryFixture() override;

  // A model definition of the line kind with one variant per text (bins
  // after a '.' in `name`).
  ModelDefRef defineModel(const char* name, LineKind kind, const char* text, const char* bin = "");
  // Enters a device line in `context` (the top level when null), with every
  // defined model as a reference; returns the line's messages.
  std::string enter(const std::string& text, SubcktCallContext* context = nullptr);
  // Enters an option line.
  std::string options(const std::string& text);
  // The node names of an instance's terminals, in order.
  std::vector<std::string> nodesOf(const char* instanceName);
  // The parameters of an instance kept as expressions: "name={text}", or
  // "name[index]={text}" for a vector element.
  std::vector<std::string> expressionsOf(const char* instanceName);
  std::vector<std::string> errors() const;
  std::vector<std::string> warnings() const;

  entrytest::EntryDevices devices;
  std::unique_ptr<CircuitDescription> circ;
  SubcktCallContext top{false, false, nullptr};
  std::vector<ModelDefRef> models;
  YString expanded;
  YString modelListing;
};

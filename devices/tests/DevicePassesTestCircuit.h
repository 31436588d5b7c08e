// A circuit over a device database of its own, so that tests register their
// small descriptors without touching the process-wide database.
#pragma once

#include <initializer_list>

#include <gtest/gtest.h>

#include "kernel/Circuit.h"
#include "kernel/InstanceLookup.h"
#include "devices/ModelCreation.h"
#include "testsupport/CircuitWithDevices.h"

// Ground "0" is the first node.
class DevicePassesTestCircuit : public CircuitWithDevices {
public:
  // The descriptors take type indexes 0, 1, ... in the order given.
  explicit DevicePassesTestCircuit(std::initializer_list<SPICEdev*> devices) : CircuitWithDevices(devices) {
    node("0");
  }

  // A model made by CKTcreateModel, and an instance by CKTcreateInstance (at
  // the head of the model's list).
  DEVmodel* model(int type, const char* name) {
    DEVmodel* model = nullptr;
    EXPECT_EQ(CKTcreateModel(circuit(), type, &model, name, "", "", false), 0) << name;
    return model;
  }
  DEVinstance* instance(DEVmodel* model, const char* name) {
    DEVinstance* instance = nullptr;
    EXPECT_EQ(CKTcreateInstance(circuit(), model, &instance, name, false), 0) << name;
    return instance;
  }
};

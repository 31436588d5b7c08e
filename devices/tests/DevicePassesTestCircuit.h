// A circuit over a device database of its own, so that tests register their
// small descriptors without touching the process-wide database.
#pragma once

#include <initializer_list>

#include <gtest/gtest.h>

#include "Ckt/Circuit.h"
#include "Ckt/CKTnode.h"
#include "Ckt/InstanceLookup.h"
#include "Ckt/NodeTable.h"
#include "devices/DeviceDatabase.h"
#include "devices/ModelCreation.h"

class DevicePassesTestCircuit {
public:
  // The descriptors take type indexes 0, 1, ... in the order given.
  explicit DevicePassesTestCircuit(std::initializer_list<SPICEdev*> devices) {
    for (SPICEdev* device : devices)
      EXPECT_EQ(database_.addDevice(device), 0) << device->name;
    EXPECT_EQ(CKTcreateCircuit(&circuit_, &database_, YString(), nullptr, 0), 0);
    CKTnode* ground = nullptr;
    CKTfindOrCreateNode(circuit_, "0", nullptr, &ground, 0);
  }
  ~DevicePassesTestCircuit() { CKTdeleteCircuit(circuit_); }
  DevicePassesTestCircuit(const DevicePassesTestCircuit&) = delete;
  DevicePassesTestCircuit& operator=(const DevicePassesTestCircuit&) = delete;

  operator Circuit*() const { return circuit_; }
  Circuit* operator->() const { return circuit_; }
  DeviceDatabaseInterface* database() { return &database_; }

  DEVmodel* model(int type, const char* name) {
    DEVmodel* model = nullptr;
    EXPECT_EQ(CKTcreateModel(circuit_, type, &model, name, "", "", false), 0) << name;
    return model;
  }
  DEVinstance* instance(DEVmodel* model, const char* name) {
    DEVinstance* instance = nullptr;
    EXPECT_EQ(CKTcreateInstance(circuit_, model, &instance, name, false), 0) << name;
    return instance;
  }
  int node(const char* name) {
    CKTnode* node = nullptr;
    CKTfindOrCreateNode(circuit_, name, nullptr, &node, 0);
    return node->number;
  }

private:
  DeviceDatabaseImp database_;
  Circuit* circuit_ = nullptr;
};

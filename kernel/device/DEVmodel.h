// The generic header of every device model record and its side record; the
// device's model parameters follow the header in its model record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/device/ExtOwned.h"

class Circuit;
struct DEVinstance;
class ExpressionParamList;

struct DEVmodelExt {
  DEVmodelExt() = default;
  ~DEVmodelExt();
  DEVmodelExt(const DEVmodelExt&) = delete;
  DEVmodelExt& operator=(const DEVmodelExt&) = delete;

  // Gives the model a given-flag array of its own (one byte per settable parameter).
  void allocateGivenFlags(std::size_t count);

  std::uint8_t flag = 0;
  std::uint8_t ownsGivenFlags = 0;
  std::uint8_t isProtected = 0;
  ExtOwned<ExpressionParamList> expressionParams;
  std::uint8_t* givenFlags = nullptr;
  const char* familyName = nullptr; // interned
  void* pointer = nullptr;
};

struct DEVmodel {
  DEVmodel(Circuit* circuit, int typeIndex, const char* modelName);
  ~DEVmodel();
  DEVmodel(const DEVmodel&) = delete;
  DEVmodel& operator=(const DEVmodel&) = delete;

  // A zero-filled record of `size` bytes aligned to 64 bytes with the header
  // built; null when memory is exhausted.
  static DEVmodel* create(Circuit* circuit, int typeIndex, const char* modelName, std::size_t size);
  static void destroy(DEVmodel* model);

  DEVinstance* instances = nullptr;
  DEVmodelExt* ext = nullptr;
  const char* name = nullptr;
  std::int32_t type = 0;
  DEVmodel* next = nullptr;
};

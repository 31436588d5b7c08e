// Readable C++ type names for diagnostics ("double", "long double").
#pragma once

#include <string>
#include <typeinfo>

std::string sp_DemangledName(const std::type_info& type);

template <class T>
const char* sp_TypeName() {
  static const std::string name = sp_DemangledName(typeid(T));
  return name.c_str();
}

// The tagged value passed through parameter set and ask: a scalar payload
// (integer, real, text or expression text) or a shared vector.
#pragma once

#include <complex>
#include <cstdint>
#include <cstring>

#include "platform/support/RefArray.h"

class IFparseTree;

enum IFvalueKind : std::int32_t {
  IF_VALUE_EMPTY = 0,
  IF_VALUE_INTEGER = 1,
  IF_VALUE_REAL = 2,
  IF_VALUE_COMPLEX = 3, // real part in the first payload word, imaginary part in the second
  IF_VALUE_STRING = 4,
  IF_VALUE_EXPRESSION = 9,
  IF_VALUE_REALVEC = 10,
  IF_VALUE_STRINGVEC = 11,
  IF_VALUE_COMPLEXVEC = 12,
  IF_VALUE_PARSETREE = 13, // an expression tree handed to the parameter's owner
};

class IFparamValue {
public:
  IFparamValue() : self(this) {}
  // Copies kind and payload and shares the vector bodies.
  IFparamValue(const IFparamValue& other)
      : kind(other.kind), realVector(other.realVector), complexVector(other.complexVector),
        stringVector(other.stringVector), payload(other.payload), self(this) {}
  IFparamValue& operator=(const IFparamValue& other) {
    kind = other.kind;
    realVector = other.realVector;
    complexVector = other.complexVector;
    stringVector = other.stringVector;
    payload = other.payload;
    return *this;
  }
  ~IFparamValue() = default; // members release in reverse order: the string vector first

  void setInteger(int value) {
    clearPayload(IF_VALUE_INTEGER);
    payload.integer = value;
  }
  double setReal(double value) {
    clearPayload(IF_VALUE_REAL);
    payload.real = value;
    return value;
  }
  void setComplex(double re, double im) {
    clearPayload(IF_VALUE_COMPLEX);
    std::memcpy(&payload.words[0], &re, sizeof re);
    std::memcpy(&payload.words[1], &im, sizeof im);
  }
  void setString(const char* text) {
    clearPayload(IF_VALUE_STRING);
    payload.text = text;
  }
  // An expression text that the parameter layer keeps for later evaluation.
  void setExpression(const char* text) {
    clearPayload(IF_VALUE_EXPRESSION);
    payload.text = text;
  }
  // A parsed expression; the receiving parameter takes the tree over.
  void setParseTree(IFparseTree* tree) {
    clearPayload(IF_VALUE_PARSETREE);
    payload.tree = tree;
  }
  void setRealVector(const RefArray<double>& vector) {
    kind = IF_VALUE_REALVEC;
    realVector = vector;
  }
  void setComplexVector(const RefArray<std::complex<double>>& vector) {
    kind = IF_VALUE_COMPLEXVEC;
    complexVector = vector;
  }
  void setStringVector(const RefArray<char*>& vector) {
    kind = IF_VALUE_STRINGVEC;
    stringVector = vector;
  }

  std::int32_t getKind() const { return kind; }
  bool isEmpty() const { return kind == IF_VALUE_EMPTY; }
  int integer() const { return kind == IF_VALUE_INTEGER ? payload.integer : 0; }
  double real() const { return kind == IF_VALUE_REAL ? payload.real : 0.0; }
  // A complex value's parts; a real value with imaginary part 0.
  std::complex<double> complexValue() const {
    if (kind == IF_VALUE_REAL)
      return {payload.real, 0.0};
    if (kind != IF_VALUE_COMPLEX)
      return {};
    double re = 0.0, im = 0.0;
    std::memcpy(&re, &payload.words[0], sizeof re);
    std::memcpy(&im, &payload.words[1], sizeof im);
    return {re, im};
  }
  const char* string() const { return kind == IF_VALUE_STRING ? payload.text : nullptr; }
  const char* expression() const { return kind == IF_VALUE_EXPRESSION ? payload.text : nullptr; }
  IFparseTree* parseTree() const { return kind == IF_VALUE_PARSETREE ? payload.tree : nullptr; }
  const RefArray<double>* realVectorOrNull() const { return kind == IF_VALUE_REALVEC ? &realVector : nullptr; }
  const RefArray<char*>* stringVectorOrNull() const { return kind == IF_VALUE_STRINGVEC ? &stringVector : nullptr; }
  const RefArray<std::complex<double>>& complexValues() const { return complexVector; }

  std::int32_t kind = IF_VALUE_EMPTY;
  RefArray<double> realVector;
  RefArray<std::complex<double>> complexVector;
  RefArray<char*> stringVector;
  union Payload {
    std::int32_t integer;
    double real;
    const char* text;
    IFparseTree* tree;
    std::uint64_t words[2];
  } payload{.words = {0, 0}};
  IFparamValue* self;

private:
  void clearPayload(std::int32_t newKind) {
    kind = newKind;
    payload.words[0] = 0;
    payload.words[1] = 0;
  }
};

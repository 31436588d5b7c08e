// Lookup of the operator and built-in implementations by node kind or
// function id, generated from one table each.
#include <array>

#include "kernel/expr/OperatorImpl.h"

namespace {

// Turns an operator kind or built-in function id into the constant record that implements it. Two
// tables hold the pairs, one for operators and two-argument built-ins, one for one-argument
// built-ins, and both public lookups run the same search over their own table. No number stands in
// both tables, so asking the wrong lookup gives null. The pointers returned refer to shared global
// objects that the caller does not own.
template <class Impl>
struct ImplEntry {
  std::int32_t id;
  const Impl* impl;
};

// Kinds and function ids share one number space here, and two numbers may name one implementation:
// 4 and 91 both give implSmoothOr.
constexpr auto binaryImpls = std::to_array<ImplEntry<BinaryImpl>>({
    {1, &implOrOr},       {2, &implXorXor},    {3, &implAndAnd},   {4, &implSmoothOr},
    {5, &implSmoothAnd},  {6, &implEq},        {7, &implNe},       {8, &implLt},
    {9, &implGt},         {10, &implLe},       {11, &implGe},      {12, &implAdd},
    {13, &implSub},       {14, &implMul},      {15, &implDiv},     {16, &implPow},
    {54, &implAtan2},     {55, &implMax},      {56, &implMin},     {60, &implPowDerivative},
    {61, &implDLnExp1},   {62, &implAltDiv},   {66, &implPowAlt},  {91, &implSmoothOr},
    {92, &implSmoothAnd}, {93, &implLnExp1},
});

// A number without a row, such as 47, ends in null.
constexpr auto unaryImpls = std::to_array<ImplEntry<UnaryImpl>>({
    {27, &implAcos},        {28, &implAcosh},  {29, &implAsin},        {30, &implAsinh},
    {31, &implAtan},        {32, &implAtanh},  {33, &implCos},         {34, &implCosh},
    {35, &implExp},         {36, &implLn},     {37, &implLog10},       {38, &implSin},
    {39, &implSinh},        {40, &implSqrt},   {41, &implSqrtSlope},   {42, &implTan},
    {43, &implTanh},        {44, &implNegate}, {45, &implAbs},         {46, &implSgn},
    {48, &implLogicWindow}, {49, &implSmoothNot}, {50, &implNot},      {51, &implStep},
    {52, &implURamp},       {53, &implFloor},  {57, &implLnCosh},      {58, &implMagFunc},
    {59, &implMagFuncSlope}, {64, &implZeroValued}, {65, &implZeroValued}, {90, &implDivZero},
    {96, &implCopy},
});

template <class Impl, std::size_t N>
const Impl* find(const std::array<ImplEntry<Impl>, N>& table, std::int32_t id) {
  // The first match wins, so a second row with the same id would never be reached.
  for (const auto& entry : table)
    if (entry.id == id)
      return entry.impl;
  return nullptr;
}

} // namespace

const BinaryImpl* findBinaryImpl(std::int32_t kindOrId) { return find(binaryImpls, kindOrId); }
const UnaryImpl* findUnaryImpl(std::int32_t id) { return find(unaryImpls, id); }

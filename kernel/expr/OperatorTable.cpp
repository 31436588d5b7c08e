// The rows of the operator table and its lookups.
#include "kernel/expr/OperatorTable.h"

#include "kernel/expr/OperatorImpl.h"

// Kinds 62 and 66 carry token 28, which the tokeniser never produces: only the
// derivative rules make those nodes.
const OperatorDef operatorTable[20] = {
    {20, 24, ",", nullptr},     {1, 1, "||", &implOrOr},    {2, 2, "^^", &implXorXor},  {3, 3, "&&", &implAndAnd},
    {4, 4, "|", &implSmoothOr}, {5, 5, "&", &implSmoothAnd}, {6, 6, "==", &implEq},      {7, 7, "!=", &implNe},
    {8, 8, "<", &implLt},       {9, 9, ">", &implGt},       {10, 10, "<=", &implLe},    {11, 11, ">=", &implGe},
    {12, 12, "+", &implAdd},    {13, 13, "-", &implSub},    {14, 14, "*", &implMul},    {15, 15, "/", &implDiv},
    {16, 16, "^", &implPow},    {16, 17, "**", &implPow},   {66, 28, "powalt", &implPowAlt},
    {62, 28, "/", &implAltDiv},
};

const OperatorDef* findOperatorByToken(std::int32_t token) {
  for (const OperatorDef& row : operatorTable)
    if (row.token == token)
      return &row;
  return nullptr;
}

const OperatorDef* findOperatorByKind(std::int32_t kind) {
  for (const OperatorDef& row : operatorTable)
    if (row.kind == kind)
      return &row;
  return nullptr;
}

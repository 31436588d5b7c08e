// The implementations of every operator and of the one- and two-argument
// built-in functions, each in double, 80-bit and binary128, as the operator
// and built-in tables copy them into nodes.
#pragma once

#include <cstdint>

#include "kernel/expr/EvalContext.h"

// Operators, by node kind.
extern const BinaryImpl implOrOr;        // "||" (1)
extern const BinaryImpl implXorXor;      // "^^" (2)
extern const BinaryImpl implAndAnd;      // "&&" (3)
extern const BinaryImpl implSmoothOr;    // "|" (4) and digor (91)
extern const BinaryImpl implSmoothAnd;   // "&" (5) and digand (92)
extern const BinaryImpl implEq;          // "==" (6)
extern const BinaryImpl implNe;          // "!=" (7)
extern const BinaryImpl implLt;          // "<" (8)
extern const BinaryImpl implGt;          // ">" (9)
extern const BinaryImpl implLe;          // "<=" (10)
extern const BinaryImpl implGe;          // ">=" (11)
extern const BinaryImpl implAdd;         // "+" (12)
extern const BinaryImpl implSub;         // "-" (13)
extern const BinaryImpl implMul;         // "*" (14)
extern const BinaryImpl implDiv;         // "/" (15)
extern const BinaryImpl implPow;         // "^" and "**" (16)
extern const BinaryImpl implAltDiv;      // second "/" (62)
extern const BinaryImpl implPowAlt;      // "powalt" (66)

// Two-argument built-ins, by function id.
extern const BinaryImpl implAtan2;         // atan2 (54)
extern const BinaryImpl implMax;           // max (55)
extern const BinaryImpl implMin;           // min (56)
extern const BinaryImpl implPowDerivative; // power-rule slope b*a^(b-1) (60)
extern const BinaryImpl implDLnExp1;       // d_lnexp_1 (61)
extern const BinaryImpl implLnExp1;        // lnexp_1 (93)

// One-argument built-ins, by function id.
extern const UnaryImpl implAcos;       // acos, arccos (27)
extern const UnaryImpl implAcosh;      // acosh (28)
extern const UnaryImpl implAsin;       // asin, arcsin (29)
extern const UnaryImpl implAsinh;      // asinh (30)
extern const UnaryImpl implAtan;       // atan, arctan (31)
extern const UnaryImpl implAtanh;      // atanh (32)
extern const UnaryImpl implCos;        // cos (33)
extern const UnaryImpl implCosh;       // cosh (34)
extern const UnaryImpl implExp;        // exp (35)
extern const UnaryImpl implLn;         // ln (36)
extern const UnaryImpl implLog10;      // log, log10 (37)
extern const UnaryImpl implSin;        // sin (38)
extern const UnaryImpl implSinh;       // sinh (39)
extern const UnaryImpl implSqrt;       // sqrt (40)
extern const UnaryImpl implSqrtSlope;  // slope of sqrt under "zeroSqrtZeroDeriv" (41)
extern const UnaryImpl implTan;        // tan (42)
extern const UnaryImpl implTanh;       // tanh (43)
extern const UnaryImpl implNegate;     // unary "-" (44)
extern const UnaryImpl implAbs;        // abs (45)
extern const UnaryImpl implSgn;        // sgn (46)
extern const UnaryImpl implLogicWindow; // 1 inside the logic input band (48)
extern const UnaryImpl implSmoothNot;  // "~" (49)
extern const UnaryImpl implNot;        // "!" (50)
extern const UnaryImpl implStep;       // u, stp (51)
extern const UnaryImpl implURamp;      // uramp (52)
extern const UnaryImpl implFloor;      // floor, int (53)
extern const UnaryImpl implLnCosh;     // lncosh (57)
extern const UnaryImpl implMagFunc;    // magfunc (58)
extern const UnaryImpl implMagFuncSlope; // slope of magfunc (59)
extern const UnaryImpl implZeroValued; // ddt (64), sdt (65): rewritten before evaluation
extern const UnaryImpl implDivZero;    // _divzero (90)
extern const UnaryImpl implCopy;       // copy (96)

// The implementations of an operator kind or a two-argument built-in id; null
// for any other number.
const BinaryImpl* findBinaryImpl(std::int32_t kindOrId);
// The implementations of a one-argument built-in id; null for any other number.
const UnaryImpl* findUnaryImpl(std::int32_t id);

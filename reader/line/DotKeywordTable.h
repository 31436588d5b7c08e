// The dot keywords of netlist controls and the line kind each one gives.
#pragma once

#include <array>
#include <string_view>

#include "devicetypes/LineKind.h"

struct DotKeyword {
  const char* keyword;
  LineKind kind;
};

inline constexpr std::array<DotKeyword, 49> DotKeywordTable = {{
    {".abstol", lkAbstol},    {".ac", lkAnalysis},        {".block", lkBlock},       {".dc", lkAnalysis},
    {".end", lkComment},      {".endf", lkEndf},          {".ends", lkEnds},         {".file", lkFile},
    {".func", lkFunc},        {".global", lkGlobal},      {".graph", lkGraph},       {".ic", lkIc},
    {".inc", lkInclude},      {".include", lkInclude},    {".keep", lkKeep},         {".lib", lkLib},
    {".link", lkLink},        {".load", lkLoad},          {".model", lkModel},       {".noconv", lkNoconv},
    {".nodeset", lkNodeset},  {".noise", lkAnalysis},     {".op", lkAnalysis},       {".opt", lkOptions},
    {".option", lkOptions},   {".options", lkOptions},    {".optforce", lkOptforce}, {".param", lkParam},
    {".parameter", lkParam},  {".print", lkPrint},        {".pz", lkAnalysis},       {".revise", lkRevise},
    {".merit", lkMerit},      {".sensmeas", lkMerit},     {".sens", lkAnalysis},     {".setsoa", lkSetsoa},
    {".simulator", lkSimulator}, {".subckt", lkSubckt},   {".temp", lkTemp},         {".temp2", lkTemp2},
    {".tf", lkAnalysis},      {".trace", lkTrace},        {".tran", lkAnalysis},     {".var", lkVar},
    {".map", lkMap},          {".optimiser", lkOptimiser}, {".optimizer", lkOptimiser}, {".optspec", lkOptspec},
    {".post_process", lkPostProcess},
}};

// The kind of a whole first word (case-blind), searched from the last row;
// lkComment for a word the table does not hold.
LineKind lookupDotKeyword(std::string_view word);

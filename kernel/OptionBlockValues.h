// Reading and writing an option's value in an OptionBlock at the position its
// identifier gives, by the kind of its definition.
#pragma once

#include "kernel/OptionBlock.h"
#include "kernel/device/IFparamInfo.h"
#include "kernel/device/IFparamValue.h"

// Stores the payload of `value`: real kind its double, flag or integer kind its
// int32, text kind its reference; another kind stores nothing. False when
// nothing was stored, also for an identifier that locates no value of that
// width inside the registered options.
bool storeOptionValue(OptionBlock& block, const IFparamInfo& definition, const IFparamValue& value);
// Copies the value into the payload of `value` by kind (its kind field is left
// alone); another kind copies nothing. False only for an identifier outside the block.
bool readOptionValue(const OptionBlock& block, const IFparamInfo& definition, IFparamValue& value);

// The served option exchange: a front end reads and sets the user options.
#pragma once

#include "platform/support/RequestOptions.h"

constexpr CopyDataMessageId kExchangeOptionsRequestId = 7;

// Reading the request makes its settings; the answer is the block read back
// out, the option list as the settings left it.
class ExchangeOptions : public RequestOptions {
public:
  bool execute() override { return true; }
};

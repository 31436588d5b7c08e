// The one served instance of the option exchange.
#include "program/ExchangeOptions.h"

namespace {

ExchangeOptions served;
const CopyDataRegistration kServed(kExchangeOptionsRequestId, &served);

} // namespace

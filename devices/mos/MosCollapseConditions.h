// The collapse conditions of a MOSFET's internal nodes as messages name them:
// each inner node is its terminal while its condition holds.
#pragma once

inline constexpr const char* kMosBulkCondition = "RB==0&&(RSH==0||NRB==0||!(INST_GIVEN(nrb)))";
inline constexpr const char* kMosGateCondition = "RG==0&&(RSH==0||NRG==0||!(INST_GIVEN(nrg)))";
inline constexpr const char* kMosSourceCondition =
    "RS==0&&(RSH==0||NRS==0&&INST_GIVEN(nrs)||OPTION(defnrs)==0&&!(INST_GIVEN(nrs)))";
inline constexpr const char* kMosDrainCondition =
    "RD==0&&(RSH==0||NRD==0&&INST_GIVEN(nrd)||OPTION(defnrd)==0&&!(INST_GIVEN(nrd)))";

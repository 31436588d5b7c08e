// The descriptors of the built-in code models.
#pragma once

#include "codemodels/CodeModelDescriptor.h"

extern CML_SPICEdev cm_cap_info;
extern CML_SPICEdev cm_ind_info;
extern CML_SPICEdev s_xfer_info;

// Data types the host itself provides (not registered by plug-ins).
#pragma once

#include <cinema/gedata.h>

namespace hostbuiltin {

// The host's own class for a type id, or null.
cinema::CustomDataTypeClass* FindBuiltinDataType(cinema::Int32 type);

} // namespace hostbuiltin

#pragma once
// The framework's scoped busy cursor: the common library's, under the name
// the framework's programs use.
#include "ORVWaitCursor.h"

namespace Vardel {

using CVdlWaitCursor = CORVWaitCursor;

}  // namespace Vardel

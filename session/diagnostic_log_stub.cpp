// TEMPORARY: lets this branch link until the diagnostic log's own definition is merged.
#include "session/diagnostic_log.h"

namespace quilltag {

void WriteDiagnostic(Session&, std::string_view) {}

}  // namespace quilltag

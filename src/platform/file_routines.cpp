// The file routines in use: the platform's own until a test puts others in place.
#include "platform/file_io.h"

namespace platform {

FileRoutines fileRoutines = DefaultFileRoutines();

}  // namespace platform

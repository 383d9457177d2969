#pragma once

#include <string>

namespace Kasumiba::HostOs {

// The system's text for an error code followed by " (os error N)", as users see it inside the
// Japanese failure messages. The code is errno on POSIX systems and GetLastError() on Windows.
std::string describeOsError(int code);

// The calling thread's last error code (errno or GetLastError()).
int lastOsError();

} // namespace Kasumiba::HostOs

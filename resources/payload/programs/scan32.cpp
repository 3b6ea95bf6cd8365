// Scan32.dll: reports which holiday calendars the route scanner checks a trip against.
#include "scan32.h"

SCAN32_API const char* ScanSummary(void) {
    return "Route scanner ready: holiday calendars for Germany, Austria and Switzerland.";
}

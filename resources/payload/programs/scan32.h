#pragma once
// The route scanner library of the sample product. Quorvel.exe loads it from its
// own folder at run time and asks it for the line it shows on start.

#ifdef SCAN32_BUILD
#define SCAN32_API extern "C" __declspec(dllexport)
#else
#define SCAN32_API extern "C"
#endif

// cdecl keeps the exported name undecorated, so GetProcAddress finds "ScanSummary".
SCAN32_API const char* ScanSummary(void);

// The name GetProcAddress looks up.
#define SCAN32_SUMMARY_EXPORT "ScanSummary"
using ScanSummaryRoutine = const char* (*)(void);

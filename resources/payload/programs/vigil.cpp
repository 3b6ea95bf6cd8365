// Vigil.exe: the companion program of the sample product. It reminds the user of
// the trip preparation list in a message box.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr,
                "Reminder from Quorvel: two weeks before you leave, work through the "
                "trip preparation list (documents, bookings, health, money).",
                "Vigil", MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    return 0;
}

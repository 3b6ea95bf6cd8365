#pragma once
// The program's application object: an initialisation step, a title and a run
// loop. The pre-installer never creates a main window, so the run loop has
// nothing to wait for and returns at once.

#include <string>

namespace platform {

class Application {
public:
    void Initialize();
    void SetTitle(const std::string& title);
    // Returns when the main window closes; at once when there is none.
    void Run();

private:
    std::string title_;  // names the application's windows; it has none yet
};

// The one application object of the process; it exists before the program runs.
extern Application application;

}  // namespace platform

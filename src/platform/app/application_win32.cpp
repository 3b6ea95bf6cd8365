#include "platform/app/application.h"

namespace platform {

Application application;

// The program has no windows, hence nothing to set up for them.
void Application::Initialize() {}

void Application::SetTitle(const std::string& title) { title_ = title; }

// Without a main window there is no message loop to run.
void Application::Run() {}

}  // namespace platform

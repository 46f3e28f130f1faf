// The program entry: the whole command line is the publication's path.

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/class_registry.h"
#include "platform/backend.h"
#include "platform/system/environment.h"
#include "player/player_app.h"

#if defined(KST_HAVE_DESKTOP)
#include "platform/desktop/sdl_backend.h"
#define KST_DESKTOP_FACTORY (&plat::CreateDesktopBackend)
#else
#define KST_DESKTOP_FACTORY nullptr
#endif

int main(int argc, char** argv) {
  // Must come before GetCommandLineA below reads the command line back.
  plat::SetCommandLine(argc, argv);
  std::string error;
  if (!plat::InitPlatform(KST_DESKTOP_FACTORY, &error)) {
    std::fprintf(stderr, "kstplayer: %s\n", error.c_str());
    return KSTPlayerApp::kExitFailed;
  }
  // LoadPublication creates the publication's root object through this registry, by the class code
  // in the file, so the classes have to be known before Run.
  KSTRegisterAllClasses(KSTClassRegistry::Instance());

  const std::string commandLine = plat::GetCommandLineA();
  int status = KSTPlayerApp::kExitFailed;
  {
    // The inner block destroys the application before ShutdownPlatform, because its destructors
    // still use the platform layer.
    auto app = std::make_unique<KSTPlayerApp>(plat::HINSTANCE{});
    status = app->Run(commandLine.empty() ? nullptr : commandLine.c_str());
  }
  plat::ShutdownPlatform(status);
  return status;
}

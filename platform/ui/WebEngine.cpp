#include "platform/ui/WebEngine.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/foundation/HelperProcess.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Display.h"
#include "platform/ui/FontRegistry.h"
#include "platform/ui/Renderer.h"

#if defined(__SANITIZE_ADDRESS__)
#include "platform/ui/LsanSuppressions.h"

// LeakSanitizer asks for this at exit: what the engine's libraries keep until then. It must be
// the program's own: a definition in the module would come too late to count.
extern "C" const char* __lsan_default_suppressions() {
  return kLsanSuppressions;
}

// The engine's libraries come with the module, so their thread-local data is allocated as each
// thread first reaches it, where this compiler's sanitizer misreads the C library's records of
// it and crashes in its exit-time leak check. Such data is left unscanned instead.
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
#endif

namespace {

void enterHelperSession(gpointer start) {
  static_cast<const platform::HelperStart*>(start)->enterOwnSession();
}

// What the engine's libraries read from the environment, here and in the processes they start,
// is set as the program starts, before any thread: setenv beside another thread's getenv is
// undefined, and by the time a page is first shown the run loop, the queues and the HTTP thread
// are reading it. A value the user set is kept.
[[maybe_unused]] const bool engineEnvironmentSet = [] {
  // The phone stopped a script after ten seconds; the engine's own watchdog does the same in the
  // web process, so a page stuck in a loop comes back instead of blocking every page for good.
  setenv("JSC_watchdog", "10000", 0);
  // No accessibility bus: nothing here reads the screen aloud, and its connection is kept to the
  // end.
  setenv("NO_AT_BRIDGE", "1", 0);
  // The engine draws on X; a desktop session's Wayland display would take over otherwise.
  setenv("GDK_BACKEND", "x11", 0);
  // GTK's settings stay in memory: the app keeps none in the desktop's settings store, whose
  // cache file would otherwise be written in the user's home.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  // GTK takes a desktop's start-up id out of the environment as it opens the display; gone
  // already, its removal changes nothing under the threads that read the environment then.
  unsetenv("DESKTOP_STARTUP_ID");
  return true;
}();

}  // namespace

// The web engine starts its web and network processes with GIO's launcher, which gives a child
// no setup of its own: each would stay in this program's process group and take a terminal's
// Ctrl-C itself, and end under the page it serves. This definition, in the program and exported
// from it (CMakeLists.txt), comes before GIO's for the engine's module, whose libraries the
// program opens later: it starts every such process as the program starts any helper, then
// hands the launch on to GIO.
extern "C" __attribute__((visibility("default"))) GSubprocess* g_subprocess_launcher_spawnv(
    GSubprocessLauncher* launcher, const gchar* const* argv, GError** error) {
  using Spawn = GSubprocess* (*)(GSubprocessLauncher*, const gchar* const*, GError**);
  static const auto gioSpawn =
      reinterpret_cast<Spawn>(dlsym(RTLD_NEXT, "g_subprocess_launcher_spawnv"));
  if (!gioSpawn) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                        "GIO's process launcher cannot be found");
    return nullptr;
  }
  // The engine's processes draw on the display this one does, which may be a private one that
  // the environment does not name.
  const std::string display = platform::ui::displayName();
  if (!display.empty()) g_subprocess_launcher_setenv(launcher, "DISPLAY", display.c_str(), TRUE);
  const platform::HelperStart start;
  g_subprocess_launcher_set_child_setup(launcher, enterHelperSession,
                                        const_cast<platform::HelperStart*>(&start), nullptr);
  GSubprocess* process = gioSpawn(launcher, argv, error);
  // The setup points into this call: a later launch from the same launcher sets its own.
  g_subprocess_launcher_set_child_setup(launcher, nullptr, nullptr, nullptr);
  return process;
}

namespace platform::ui::webengine {
namespace {

// Set once the engine runs, for callers that must not start it.
std::atomic<Engine*> running{nullptr};

struct Started {
  Engine* engine = nullptr;
  std::string failure;
};

const Started& started() {
  // Never destroyed: GTK cannot be shut down, and pages may outlive static destructors.
  static const Started* const instance = [] {
    auto* made = new Started;
    if (!ensureDisplay(&made->failure)) return made;
    loadFontConfiguration();
    Engine* engine = openModule(modulePath(), &made->failure);
    if (!engine || !engine->start(displayName(), Renderer::kScreenScale, &made->failure)) {
      return made;
    }
    RunLoop::main().addPollSource(&engine->pump());
    installResourceHooks(*engine);
    made->engine = engine;
    running.store(engine);
    shareCookieStore(*engine);
    return made;
  }();
  return *instance;
}

}  // namespace

std::filesystem::path modulePath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside = program.parent_path() / kModuleFileName;
    if (access(beside.c_str(), F_OK) == 0) return beside;
  }
  return TIDORA_WEBENGINE_BUILT_MODULE;
}

Engine* openModule(const std::filesystem::path& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = std::string("the web engine module cannot be loaded: ") + dlerror();
    return nullptr;
  }
  using Entry = Engine* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, kEntryPoint));
  if (!entry) {
    dlclose(handle);
    if (error) *error = path.string() + " is not the web engine module: it has no " + kEntryPoint;
    return nullptr;
  }
  return entry();
}

bool start(std::string* error) {
  const Started& s = started();
  if (!s.engine && error) *error = s.failure;
  return s.engine != nullptr;
}

Engine& engine() {
  return *started().engine;
}

Engine* runningEngine() {
  return running.load();
}

}  // namespace platform::ui::webengine

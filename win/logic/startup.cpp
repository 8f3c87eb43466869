#include "win/logic/startup.h"

#include <utility>

#include "core/lcd_state.h"

namespace {

constexpr const char* kPrefix = "glimrw: ";

}  // namespace

bool ReadWindowCommandLine(const TWindowStartup& startup, TWindowOptions& options, int& status) {
  std::string error;
  if (!startup.parse(options, error)) {
    startup.complain(kPrefix + error + " (see --help)\n");
    status = 2;
    return false;
  }
  if (options.help) {
    startup.say(startup.usage());
    status = 0;
    return false;
  }
  if (options.version) {
    startup.say(WindowVersionLine() + "\n");
    status = 0;
    return false;
  }
  for (const std::string& warning : WindowOptionWarnings(options))
    startup.warn(kPrefix + std::string("warning: ") + warning + "\n");
  return true;
}

int RunWindowStartup(const TWindowStartup& startup, const TWindowOptions& options) {
  const auto fail = [&startup](const std::string& error) {
    startup.complain(kPrefix + error + "\n");
    return 2;
  };
  InitModule();

  // The trace and the recording are checked before the window and before any port is made or announced, so
  // that a path that cannot be written is a bad option too (a script waiting for the announcement never sees
  // a port that is gone at once); the trace is made once the ports are there, before they are announced, and
  // each recording at its Start, so that a refused start leaves both files as they were. What fails later is
  // said on standard error, that output stops, and the program ends with status 2.
  TSessionLog sessionLog([&startup](const std::string& report) { startup.complain(kPrefix + report + "\n"); });
  std::string error;
  std::vector<TNamedFile> inputs;
  if (startup.portsAreFiles)
    for (const std::string& port : options.ports) inputs.push_back({port, "--port"});
  std::vector<TNamedFile> links;
  for (const std::string& link : options.ptyLinks)
    if (!link.empty()) links.push_back({link, "--pty"});
  if (!sessionLog.Check({options.trace, options.traceFile, options.recordFile}, inputs, links, error))
    return fail(error);

  TSerialLinks candidates;
  bool logOpen = false;
  if (options.Named()) {
    std::vector<std::string> announcements;
    std::vector<std::string> errors;
    candidates = startup.namedLinks(options, announcements, errors);
    // A port that was named but cannot be offered is a bad option: no window, no dialog.
    for (const std::string& e : errors) startup.complain(kPrefix + e + "\n");
    if (!errors.empty()) return 2;
    if (!sessionLog.Open(error)) return fail(error);
    logOpen = true;
    std::string text;
    for (const std::string& a : announcements) text += a + "\n";
    if (!text.empty()) startup.announce(text);
  }
  if (!options.Named() || options.scan) {
    const size_t named = candidates.size();
    for (auto& link : startup.scannedLinks()) {
      bool listed = false;  // a device named with --port as well
      for (size_t i = 0; i < named; ++i) listed = listed || candidates[i]->Name() == link->Name();
      if (!listed) candidates.push_back(std::move(link));
    }
  }
  if (!logOpen && !sessionLog.Open(error)) return fail(error);

  {
    std::unique_ptr<TStartupWindow> window = startup.makeWindow(std::move(candidates), error);
    if (!window) return fail(error);
    TWindowLogic& logic = window->Logic();
    logic.SetExtendedOptions(options.extended, options.outputs, options.keypad);
    logic.SetViewOptions(options);
    if (options.start) logic.SetStartupNotice([&startup](const std::string& text) { startup.warn(kPrefix + text + "\n"); });
    // Always decoded: the Command log window may be opened at any time.
    window->AttachSessionLog(sessionLog);
    if (!logic.FormCreate()) return sessionLog.Failed() ? 2 : 0;
    window->Show();
    if (options.start) window->PressStart();
    window->Run();
  }
  // A trace or recording that could not be written all through is a failed output.
  sessionLog.Close();
  return sessionLog.Failed() ? 2 : 0;
}

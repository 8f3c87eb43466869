// glimrw's start-up with fake links and a fake window: the order of its effects, what ends it with which
// status, and what each front-end's part is asked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/win/logic/fakes.h"
#include "win/logic/startup.h"

namespace {

namespace fs = std::filesystem;

class TFakeWindow : public TStartupWindow {
 public:
  TFakeWindow(TSerialLinks links, std::vector<std::string>& events, std::vector<std::string>& ports)
      : logic_(view, std::move(links)), events_(events), ports_(ports) {}
  // What the window showed, kept for the test once the start-up has ended it.
  ~TFakeWindow() override {
    ports_ = view.items[TCombo::Port];
    for (const std::string& m : view.messages) events_.push_back("message: " + m);
  }
  TWindowLogic& Logic() override { return logic_; }
  void AttachSessionLog(TSessionLog&) override { events_.push_back("log attached"); }
  void Show() override { events_.push_back("show"); }
  void PressStart() override { events_.push_back("start"); }
  void Run() override { events_.push_back("run"); }

  TFakeView view;

 private:
  TWindowLogic logic_;
  std::vector<std::string>& events_;
  std::vector<std::string>& ports_;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("glimr-startup-" + std::to_string(getpid()));
    fs::create_directories(dir);
    trace = (dir / "trace.txt").string();
    startup.say = [this](const std::string& t) { events.push_back("say: " + t); };
    startup.complain = [this](const std::string& t) { events.push_back("complain: " + t); };
    startup.announce = [this](const std::string& t) {
      events.push_back("announce: " + t + (fs::exists(trace) ? " (trace made)" : ""));
    };
    startup.warn = [this](const std::string& t) { events.push_back("warn: " + t); };
    startup.parse = [this](TWindowOptions& options, std::string& error) {
      std::vector<const char*> argv{"glimrw"};
      for (const std::string& a : args) argv.push_back(a.c_str());
      return ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    };
    startup.usage = [] { return std::string("usage\n"); };
    startup.namedLinks = [this](const TWindowOptions& options, std::vector<std::string>& announcements,
                                std::vector<std::string>& errors) {
      events.push_back("named");
      TSerialLinks links;
      for (const std::string& port : options.ports) links.push_back(Link(port));
      for (const std::string& listen : options.listens) {
        if (listen == "1") {
          errors.push_back("cannot listen on 1");
          continue;
        }
        announcements.push_back("listening: 127.0.0.1:" + listen);
        links.push_back(Link("127.0.0.1:" + listen));
      }
      return links;
    };
    startup.scannedLinks = [this] {
      events.push_back("scan");
      TSerialLinks links;
      for (const std::string& name : scanned) links.push_back(Link(name));
      return links;
    };
    startup.makeWindow = [this](TSerialLinks links, std::string& error) -> std::unique_ptr<TStartupWindow> {
      events.push_back("window");
      if (!windowMade) {
        error = "the window could not be made";
        return nullptr;
      }
      auto window = std::make_unique<TFakeWindow>(std::move(links), events, portItems);
      window->view.room = room;
      return window;
    };
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<TSerialLink> Link(const std::string& name) {
    return std::make_unique<TFakeLink>(name, !closed.count(name), &opened);
  }

  // The whole start-up as a main runs it: its exit status.
  int Run() {
    TWindowOptions options;
    int status = 0;
    if (!ReadWindowCommandLine(startup, options, status)) return status;
    events.push_back("options read");
    return RunWindowStartup(startup, options);
  }

  fs::path dir;
  std::string trace;
  std::vector<std::string> args;
  std::vector<std::string> scanned{"/dev/ttyS1", "/dev/ttyUSB0"};
  std::set<std::string> closed;  // links that do not open
  bool windowMade = true;
  TScreenRoom room;  // the fake window's screen (unknown: no limit)
  TWindowStartup startup;
  std::vector<std::string> events;
  std::vector<std::string> opened;
  std::vector<std::string> portItems;  // the Port list the window showed
};

using TEvents = std::vector<std::string>;

TEST_F(StartupTest, TheCommandLineAloneAnswersHelpVersionAndBadOptions) {
  struct TCase {
    std::vector<std::string> args;
    int status;
    TEvents events;
  } const cases[] = {
      {{"--bogus"}, 2, {"complain: glimrw: unknown option '--bogus' (see --help)\n"}},
      {{"--help", "--bogus"}, 2, {"complain: glimrw: unknown option '--bogus' (see --help)\n"}},
      {{"--help"}, 0, {"say: usage\n"}},
      {{"--version"}, 0, {"say: " + WindowVersionLine() + "\n"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args[0]);
    events.clear();
    args = c.args;
    EXPECT_EQ(Run(), c.status);
    EXPECT_EQ(events, c.events);
  }
}

// Named ports: made, the trace made, announced, then the scan (with --scan), the window, Start, the run.
TEST_F(StartupTest, NamedPortsAreAnnouncedOnceTheTraceIsMadeAndBeforeTheScan) {
  args = {"--port", "/dev/ttyUSB0", "--listen", "5000", "--scan", "--start", "--trace=" + trace};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(events, (TEvents{"options read", "named", "announce: listening: 127.0.0.1:5000\n (trace made)", "scan",
                             "window", "log attached", "show", "start", "run"}));
  // A device named and scanned is listed once, where it was named.
  EXPECT_EQ(portItems, (TEvents{"/dev/ttyUSB0", "127.0.0.1:5000", "/dev/ttyS1"}));
}

TEST_F(StartupTest, WithoutNamedPortsTheScanComesFirstAndNothingIsAnnounced) {
  args = {"--outputs", "4", "--trace=" + trace};
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].rfind("warn: glimrw: warning: --outputs", 0), 0u) << events[0];
  EXPECT_EQ(TEvents(events.begin() + 1, events.end()),
            (TEvents{"options read", "scan", "window", "log attached", "show", "run"}));
  EXPECT_TRUE(fs::exists(trace));
  EXPECT_EQ(portItems, scanned);
}

// Refusals before any port is made or announced, or before any window: status 2, the trace not made.
TEST_F(StartupTest, AnOutputThatIsANamedPortEndsBeforeAnyPortIsMade) {
  const std::string port = (dir / "port").string();
  std::FILE* f = std::fopen(port.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  args = {"--port", port, "--trace=" + port};
  EXPECT_EQ(Run(), 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "options read");
  EXPECT_EQ(events[1].rfind("complain: glimrw: ", 0), 0u) << events[1];
  EXPECT_NE(events[1].find("refused"), std::string::npos) << events[1];
}

TEST_F(StartupTest, ANamedPortThatCannotBeOfferedEndsBeforeTheTraceAndTheWindow) {
  args = {"--listen", "5000", "--listen", "1", "--trace=" + trace};
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(events, (TEvents{"options read", "named", "complain: glimrw: cannot listen on 1\n"}));
  EXPECT_FALSE(fs::exists(trace));
}

// A COM port is no file: a trace of that name is no clash.
TEST_F(StartupTest, PortsThatAreNoFilesAreNoInputsOfTheOutputs) {
  startup.portsAreFiles = false;
  args = {"--port", trace, "--trace=" + trace};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(events.back(), "run");
}

// A --zoom the screen cannot take is lowered and said; with --start in a line of standard error, since a box
// would hold Start back until somebody closes it (an unattended run under a small virtual screen).
TEST_F(StartupTest, ALoweredZoomIsABoxUnlessTheWindowStartsByItself) {
  const std::string said = "Zoom 4 does not fit on this screen: the window would be 2016 x 710 pixels, the screen has "
                           "room for 1024 x 768. The panel is shown at zoom 2.";
  struct TCase {
    bool start;
    TEvents expected;
  };
  const TCase cases[] = {
      {false, {"options read", "scan", "window", "log attached", "show", "run", "message: " + said}},
      {true, {"options read", "scan", "window", "log attached", "warn: glimrw: " + said + "\n", "show", "start", "run"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.start ? "--start" : "no --start");
    events.clear();
    room = {1024, 768};
    args = {"--zoom", "4"};
    if (c.start) args.push_back("--start");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(events, c.expected);
  }
}

TEST_F(StartupTest, WithoutAnyPortThatOpensTheWindowSaysSoAndTheProgramEnds) {
  closed = {"/dev/ttyS1", "/dev/ttyUSB0"};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(events, (TEvents{"options read", "scan", "window", "log attached", "message: No COM Ports Found."}));
}

TEST_F(StartupTest, AWindowThatCannotBeMadeEndsWithStatusTwo) {
  windowMade = false;
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(events, (TEvents{"options read", "scan", "window", "complain: glimrw: the window could not be made\n"}));
}

}  // namespace

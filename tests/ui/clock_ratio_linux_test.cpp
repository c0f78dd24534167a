// The VIA clock-ratio control and the command-line mode, with a stand-in ratio
// tool (a shell script that records how it was started) and a registry store
// of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/os/os_test_support.h"
#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// StoredMhz opens this key and reads the value "~Mhz" from it, so the path has to match the one
// the window writes to when a ratio change ends.
constexpr const char* kCpuKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
// The tests compare this text whole with the message box's, so the line break (CR LF) and the
// quotes around the file name count too.
constexpr const char* kHelp =
    "Commandline parameters: cr nn.n = Set VIA clockratio to nn.n;\r\n"
    "l \"filename\" = log to new file specified by \"filename\"";

// The text is quoted exactly as typed, blanks included. An empty text gives "'' is not a valid
// floating point value", which is what a missing ratio is expected to show.
std::string ConversionError(const std::string& text) {
  return "'" + text + "' is not a valid floating point value";
}

// Builds the registry value with its four bytes lowest first. 1333 is 0x0535, so the bytes are
// 0x35, 0x05, 0, 0. The conversion to unsigned comes first so that the shifts bring in zeros,
// whatever the sign of the value.
os::RegistryValue Dword(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return os::RegistryValue{os::REG_DWORD,
                           {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}};
}

// How the stand-in tool was started: the show-window value it was given and
// its arguments.
struct ToolCall {
  // Kept as the text the script printed from TARVO_SHOW_WINDOW, so an unset variable reads back as
  // an empty string rather than as a number.
  std::string show_window;
  std::vector<std::string> arguments;
  // Compares both fields, so one EXPECT_EQ on a call checks the show-window value and the number,
  // order and text of the arguments.
  friend bool operator==(const ToolCall&, const ToolCall&) = default;
};

// GoogleTest finds this by the argument's type and uses it in failure messages. The angle brackets
// show where an argument begins and ends: one argument "6 5" prints as <6 5>, two print as <6><5>.
void PrintTo(const ToolCall& call, std::ostream* out) {
  *out << "show=" << call.show_window << " args={";
  for (const auto& a : call.arguments) *out << "<" << a << ">";
  *out << "}";
}

// Gives the first match, or -1 when the item is missing. The caller hands the result straight to
// UserPick, so it checks the box's text afterwards to catch a missing item.
int IndexOf(const std::vector<std::string>& items, const std::string& item) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == item) return static_cast<int>(i);
  }
  return -1;
}

// A window in a fresh current folder with its own registry store. The tool
// writes its records into a separate folder, so the current folder holds only
// what the program itself creates.
class RatioFixture : public WindowTest {
 protected:
  // Writes the stand-in tool into `folder`: each run appends a line to
  // runs.txt and writes the show-window value, the argument count and the
  // arguments, one a line, to args.txt.
  void InstallTool(const std::string& folder) {
    // ">>" lets runs.txt grow by one line a run, while ">" makes args.txt hold the last run alone.
    // The quoted "$@" keeps an argument with blanks on one line, and printf repeats its format for
    // each value. LastToolCall relies on this order: show-window value, count, arguments. Mode
    // 0755 makes the script executable.
    WriteBytes(folder + "/ZedUvari.exe",
               "#!/bin/sh\n"
               "echo run >> '" +
                   records_.Path() +
                   "/runs.txt'\n"
                   "printf '%s\\n' \"$TARVO_SHOW_WINDOW\" \"$#\" \"$@\" > '" +
                   records_.Path() + "/args.txt'\n",
               0755);
  }
  // The plain form puts the tool into the current folder, which is where CanChangeRatio finds it.
  // The other form serves the test that has it on the search path instead.
  void InstallTool() { InstallTool(folder_.Path()); }
  std::string ToolPath() const { return folder_ / "ZedUvari.exe"; }

  // Counts the lines of runs.txt over the whole test. Before the first run the file is missing,
  // the stream fails at once and the result is 0. Nothing resets the count, so tests that loop
  // over cases compare it with the number of cases.
  int ToolRuns() const {
    std::ifstream in(records_ / "runs.txt");
    int runs = 0;
    for (std::string line; std::getline(in, line);) ++runs;
    return runs;
  }

  // Reads args.txt back in the order the script wrote it.
  ToolCall LastToolCall() const {
    std::ifstream in(records_ / "args.txt");
    ToolCall call;
    std::string count;
    // Without a complete record the result is a marker that equals no expected call, so a
    // comparison fails with "(no run)" in its message.
    if (!std::getline(in, call.show_window) || !std::getline(in, count)) return {"(no run)", {}};
    // The count decides how many lines are read, so an empty argument comes back as an empty
    // string and is told apart from no argument at all. An argument holding a line break would be
    // read back cut short.
    for (int i = 0, n = std::stoi(count); i < n; ++i) {
      std::string argument;
      std::getline(in, argument);
      call.arguments.push_back(argument);
    }
    return call;
  }

  // The names in the current folder.
  std::set<std::string> FolderEntries() const {
    // The set sorts the names, so a comparison does not depend on the order in which the system
    // lists them. Folders are listed as well as files.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Gives nullopt when the key cannot be opened. The tests compare with nullopt to show that no
  // speed was written.
  std::optional<os::RegistryValue> StoredMhz() const {
    os::Registry registry;
    registry.SetRootKey(os::RootKey::LocalMachine);
    if (!registry.OpenKeyReadOnly(kCpuKey)) return std::nullopt;
    return registry.ReadValue("~Mhz");
  }

  // Has to stand before cd_, whose initializer uses its path. Members are destroyed in reverse
  // order, so cd_ goes while this folder still exists.
  TempFolder folder_;
  TempFolder records_;
  // Stays empty. As the whole of PATH it makes sure that no tool is found on the search path.
  TempFolder empty_;
  ScopedCurrentFolder cd_{folder_.Path()};
  ScopedRegistryStore store_;
};

// --- The ratio control in the window -------------------------------------------

class RatioWindowTest : public RatioFixture {
 protected:
  // Sets the VIA vendor before a test calls Create(), because the window decides at creation
  // whether the ratio controls are enabled. The command-line fixture skips this step, and its
  // windows report an Intel processor.
  void SetUp() override {
    RatioFixture::SetUp();
    source.SetVendor("CentaurHauls");
  }
};

// Follows one click on the button from start to end: sampling is brought into mid-interval, the
// change runs, and two more ticks show that the sampler began afresh.
TEST_F(RatioWindowTest, SetRunsTheToolThenMeasuresWritesTheRegistryAndPrimesTheSampler) {
  InstallTool();
  TfrmCPUSpeed& w = Create();
  ASSERT_TRUE(w.btnSetClockRatio.Enabled());
  // Sampling is under way.
  QueuePrimingTick();
  // This first tick opens an interval and the next one measures it. The change then meets a
  // sampler with a stored counter value, which it has to clear.
  ASSERT_TRUE(w.tmrSpeedUpdate.Fire());
  QueueTimedTick(600e6);
  ASSERT_TRUE(w.tmrSpeedUpdate.Fire());
  ASSERT_NE(w.FLastTsc, 0);
  const std::size_t points = w.Series1->Count();
  // Drops the work recorded up to here, start-up's estimate included, so that the list checked
  // below holds the change's calibration alone.
  busy_work.clear();

  // The calibration runs inside the click, so its readings have to be queued before it.
  QueueCalibration(1333.0);
  w.cboViaRatio.UserPick(IndexOf(w.cboViaRatio.Items(), "6.5"));
  ASSERT_EQ(w.cboViaRatio.Text(), "6.5");
  w.btnSetClockRatio.Click();

  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(ToolRuns(), 1);
  EXPECT_EQ(LastToolCall(), (ToolCall{"2", {"6.5"}}));
  EXPECT_EQ(StoredMhz(), Dword(1333));
  // In the tests where no change takes place this stays at 1000, so 100 shows that the change ran
  // a calibration of its own.
  EXPECT_EQ(w.FSpeedWatch->FCalibrationMs, 100);
  EXPECT_EQ(busy_work, (std::vector<std::int32_t>{35, 33}));
  // Every scripted reading of the calibration was taken, no more.
  EXPECT_TRUE(source.cycles.empty());
  EXPECT_TRUE(source.perf_counts.empty());
  EXPECT_TRUE(source.wall_clock.empty());
  // Zero means that no interval is open. Left at its old value, it would make the next tick
  // measure cycles counted partly at the old clock and partly at the new one.
  EXPECT_EQ(w.FLastTsc, 0);
  EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());

  // The next tick opens a fresh interval instead of measuring across the change.
  QueuePrimingTick();
  ASSERT_TRUE(w.tmrSpeedUpdate.Fire());
  // The priming tick shows this placeholder and adds no point, so the count is still the one taken
  // before the change.
  EXPECT_EQ(w.lblClockspeed.Caption(), "Updating...");
  EXPECT_EQ(w.Series1->Count(), points);
  QueueTimedTick(1333e6);
  ASSERT_TRUE(w.tmrSpeedUpdate.Fire());
  EXPECT_EQ(w.lblClockspeed.Caption(), "1,333,000,000 Hz");
  ASSERT_EQ(w.Series1->Count(), points + 1);
  // The label is in Hz and the chart in MHz: 1333e6 cycles show as 1,333,000,000 Hz and are drawn
  // as 1333.0. The new point's index equals the old count because indexes start at 0.
  EXPECT_EQ(w.Series1->YValue(points), 1333.0);
}

TEST_F(RatioWindowTest, ChangeReturnsTheMeasuredMhzRoundedHalvesToEven) {
  InstallTool();
  TfrmCPUSpeed& w = Create();
  struct Case {
    double measured_mhz;
    std::int32_t mhz;
  };
  // 1332.5 and 0.5 tell the rounding rule apart: halves to even give 1332 and 0, halves upwards
  // would give 1333 and 1. 1333.5 becomes 1334 either way, and the two cases without a half go to
  // the nearest number.
  const std::vector<Case> cases = {{1332.5, 1332}, {1333.5, 1334}, {1333.4, 1333}, {1333.6, 1334}, {0.5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measured_mhz);
    QueueCalibration(c.measured_mhz);
    EXPECT_EQ(w.ChangeClockRatio("6"), c.mhz);
    EXPECT_EQ(StoredMhz(), Dword(c.mhz));
  }
  // The runs add up over the loop, so this also shows that a change to the same ratio "6" starts
  // the tool again each time.
  EXPECT_EQ(ToolRuns(), static_cast<int>(cases.size()));
  EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(RatioWindowTest, ChangeEnablesTheTimerWhileRealtimeIsClearAndItsTicksThenDoNothing) {
  InstallTool();
  TfrmCPUSpeed& w = Create();
  // Clearing the box stops the timer. The change below starts it again without setting the box,
  // which leads to the state this test is about.
  w.ckbxAuto.SetChecked(false);
  ASSERT_FALSE(w.tmrSpeedUpdate.Enabled());

  QueueCalibration(800.0);
  EXPECT_EQ(w.ChangeClockRatio("4"), 800);
  EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());
  EXPECT_FALSE(w.ckbxAuto.Checked());

  const std::string caption = w.lblClockspeed.Caption();
  // The journal grows when the source is read, so an unchanged size after the ticks proves that
  // the handler returned before taking a reading.
  const std::size_t readings = source.journal.size();
  // Fire returns true because the timer is enabled, even though the handler does nothing. With a
  // disabled timer it returns false.
  EXPECT_TRUE(w.tmrSpeedUpdate.Fire());
  EXPECT_TRUE(w.tmrSpeedUpdate.Fire());
  EXPECT_EQ(w.lblClockspeed.Caption(), caption);
  EXPECT_EQ(source.journal.size(), readings);
  EXPECT_EQ(w.FLastTsc, 0);
  EXPECT_EQ(w.Series1->Count(), 0u);
}

TEST_F(RatioWindowTest, SetWithTheBoxEmptyStartsTheToolWithoutArguments) {
  InstallTool();
  TfrmCPUSpeed& w = Create();
  ASSERT_EQ(w.cboViaRatio.Text(), "");
  QueueCalibration(1000.0);
  w.btnSetClockRatio.Click();
  // "ZedUvari.exe " splits into the program name alone.
  EXPECT_EQ(ToolRuns(), 1);
  // The expected list has no elements. A list with one empty string would mean that the tool had
  // been given an empty argument.
  EXPECT_EQ(LastToolCall(), (ToolCall{"2", {}}));
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(StoredMhz(), Dword(1000));
}

TEST_F(RatioWindowTest, ShellTextInTheBoxReachesTheToolAsPlainArguments) {
  InstallTool();
  // A file for "rm x" to remove. If a shell read the box's text, this file would vanish, and "b>c"
  // and "touch y" would leave new files in the folder.
  WriteBytes(folder_ / "x", "keep me");
  TfrmCPUSpeed& w = Create();
  struct Case {
    std::string text;
    std::vector<std::string> arguments;
  };
  // The text is split at blanks. Double quotes hold a part together and are dropped, so "6 5" in
  // quotes arrives as one argument, while ; | > & $ and % have no meaning and arrive unchanged.
  const std::vector<Case> cases = {
      {"5.5; rm x", {"5.5;", "rm", "x"}},
      {"$(id) `id` $HOME", {"$(id)", "`id`", "$HOME"}},
      {"a|b>c && touch y", {"a|b>c", "&&", "touch", "y"}},
      {"\"6 5\"", {"6 5"}},
      {"50%d%s", {"50%d%s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dialogs->messages.clear();
    w.cboViaRatio.UserSetText(c.text);
    // None of the texts is a number, so setting the box reports each one. The click afterwards
    // still starts the tool with the text as it stands.
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{ConversionError(c.text)});
    QueueCalibration(1000.0);
    w.btnSetClockRatio.Click();
    EXPECT_EQ(LastToolCall(), (ToolCall{"2", c.arguments}));
  }
  EXPECT_EQ(ToolRuns(), static_cast<int>(cases.size()));
  EXPECT_EQ(ReadBytes(folder_ / "x"), "keep me");
  // Comparing the whole folder catches a file created under an unexpected name as well.
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"ZedUvari.exe", "x"}));
}

TEST_F(RatioWindowTest, AToolThatCannotStartStopsTheChangeBeforeAnythingIsMeasured) {
  InstallTool();
  TfrmCPUSpeed& w = Create();
  // The button was enabled at start-up while the tool was there and stays so when the file is
  // replaced or removed below, which is how the click can reach a tool that does not start.
  ASSERT_TRUE(w.btnSetClockRatio.Enabled());
  // Nothing named ZedUvari.exe on the search path either.
  ScopedEnv path("PATH", empty_.Path());
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: the file is gone
    mode_t mode;
    // The code expected at the end of the message: 2 for a missing file, 5 for one without execute
    // permission, 193 for one that the system cannot run as a program.
    int error_code;
  };
  const std::vector<Case> cases = {
      {"removed after start-up", std::nullopt, 0, 2},
      {"may not be run", "#!/bin/sh\nexit 0\n", 0644, 5},
      {"not a program", "only text, no interpreter line\n", 0755, 193},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the file of the pass before. The error_code form does not throw, and a file that
    // is already gone is no error.
    std::error_code ignored;
    fs::remove(ToolPath(), ignored);
    if (c.content) WriteBytes(ToolPath(), *c.content, c.mode);
    QueuePrimingTick();
    // Opens an interval, so that FLastTsc holds a value other than zero and the check after the
    // click can show that the failed change left it alone.
    ASSERT_TRUE(w.tmrSpeedUpdate.Fire());
    const std::int64_t last_tsc = w.FLastTsc;
    ASSERT_NE(last_tsc, 0);
    w.cboViaRatio.UserSetText("6");
    dialogs->messages.clear();
    const std::size_t readings = source.journal.size();
    const std::size_t busy = busy_work.size();

    w.btnSetClockRatio.Click();

    EXPECT_EQ(dialogs->messages,
              std::vector<std::string>{"Error starting program ZedUvari.exe 6.Error Code " +
                                       std::to_string(c.error_code)});
    // The journal and the busy work are unchanged, so the start of the tool comes before the
    // calibration and its failure ends the change there.
    EXPECT_EQ(source.journal.size(), readings);
    EXPECT_EQ(busy_work.size(), busy);
    EXPECT_EQ(w.FSpeedWatch->FCalibrationMs, 1000);
    EXPECT_EQ(StoredMhz(), std::nullopt);
    EXPECT_EQ(w.FLastTsc, last_tsc);
    // After a failed start the timer is off, whereas a completed change leaves it on. The interval
    // opened above is kept, as the check on FLastTsc shows.
    EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
    EXPECT_FALSE(w.tmrSpeedUpdate.Fire());
    // Sampling comes back when the user clears and sets "Realtime CPU Clock".
    w.ckbxAuto.SetChecked(false);
    w.ckbxAuto.SetChecked(true);
    EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());
  }
  EXPECT_EQ(ToolRuns(), 0);
}

TEST_F(RatioWindowTest, ARegistryThatCannotBeWrittenIsReportedOnceAndTheChangeCompletes) {
  InstallTool();
  TfrmCPUSpeed& w = Create();
  // A plain file where a folder is needed: nothing can be created below it, whatever rights the
  // user running the test has.
  const std::string blocker = store_.Folder() + "/plain-file";
  WriteBytes(blocker, "not a folder");
  // The key's line lacks its closing bracket, so the file cannot be read as a store.
  const std::string damaged = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE\r\n";
  struct Case {
    const char* name;
    std::string folder;
    std::optional<std::string> store_content;
  };
  const std::vector<Case> cases = {
      {"store folder under a plain file", blocker + "/registry", std::nullopt},
      {"damaged store file", store_.Folder(), damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set after the window was created, so the failure expected in the first case depends on the
    // store's folder being looked up when the value is written, not at start-up.
    ScopedEnv registry("TARVO_REGISTRY", c.folder);
    if (c.store_content) WriteBytes(store_.File(os::RootKey::LocalMachine), *c.store_content);
    QueuePrimingTick();
    ASSERT_TRUE(w.tmrSpeedUpdate.Fire());
    ASSERT_NE(w.FLastTsc, 0);
    dialogs->messages.clear();

    QueueCalibration(1250.0);
    // The measured speed is returned although it could not be stored.
    EXPECT_EQ(w.ChangeClockRatio("6"), 1250);

    EXPECT_EQ(dialogs->messages, std::vector<std::string>{"SetWinMHz: Failed to set ~MHz!"});
    EXPECT_EQ(w.FLastTsc, 0);
    EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());
    if (c.store_content) {
      // The damaged file is left byte for byte as it was, not replaced by a new store.
      EXPECT_EQ(ReadBytes(store_.File(os::RootKey::LocalMachine)), *c.store_content);
    }
  }
  EXPECT_EQ(ToolRuns(), static_cast<int>(cases.size()));
  EXPECT_FALSE(Exists(blocker + "/registry"));
}

TEST_F(RatioWindowTest, EachChangeOfTheBoxTextChecksItAgainstTheLocale) {
  InstallTool();
  TfrmCPUSpeed& w = Create();
  struct Case {
    std::string text;
    bool comma_decimals;
    bool valid;
  };
  // Blanks around a number and an exponent are accepted, an empty text is not. "6,5" and "6.5"
  // swap places between the two locales: each is valid under its own decimal sign alone.
  const std::vector<Case> cases = {
      {"abc", false, false}, {"6.5", false, true},   {"", false, false},      {"12", false, true},
      {"6,5", false, false}, {" 7.5 ", false, true}, {"6,5", true, true},     {"6.5", true, false},
      {"", true, false},     {"1e1", false, true},   {"6.5.1", false, false}, {"x6", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + (c.comma_decimals ? " (comma decimals)" : ""));
    // Changed while the window is open, so the check has to use the settings in force at the
    // moment the text changes.
    text::SetFormatSettings(c.comma_decimals ? GermanSettings() : EnglishSettings());
    dialogs->messages.clear();
    w.cboViaRatio.UserSetText(c.text);
    EXPECT_EQ(dialogs->messages,
              c.valid ? std::vector<std::string>{} : std::vector<std::string>{ConversionError(c.text)});
    // A text that fails the check stays in the box. It is reported, not corrected.
    EXPECT_EQ(w.cboViaRatio.Text(), c.text);
  }
  // Checking the text does nothing else.
  EXPECT_EQ(ToolRuns(), 0);
  EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());
  EXPECT_EQ(StoredMhz(), std::nullopt);
}

TEST_F(RatioWindowTest, CanChangeRatioOnlyOnViaWithTheToolInTheCurrentFolder) {
  struct Case {
    const char* vendor;
    // kFolder stands for a folder that bears the tool's name, which must not be taken for the
    // tool.
    enum { kNone, kTool, kFolder } file;
    bool can_change;
  };
  const std::vector<Case> cases = {
      {"CentaurHauls", Case::kTool, true},    {"CentaurHauls", Case::kNone, false},
      {"CentaurHauls", Case::kFolder, false}, {"GenuineIntel", Case::kTool, false},
      {"AuthenticAMD", Case::kTool, false},   {"HygonGenuine", Case::kTool, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + " file " + std::to_string(c.file));
    std::error_code ignored;
    // Clears away what the pass before left under this name, whether file or folder.
    fs::remove_all(ToolPath(), ignored);
    if (c.file == Case::kTool) InstallTool();
    if (c.file == Case::kFolder) fs::create_directory(ToolPath());
    source.SetVendor(c.vendor);
    TfrmCPUSpeed& w = Create();
    EXPECT_EQ(w.CanChangeRatio(), c.can_change);
    // The vendor counts when a window is created, so each case takes its window down and the next
    // one builds its own.
    form->Destroy();
    form.reset();
  }
}

TEST_F(RatioWindowTest, AToolCopiedInAfterStartUpIsNotNoticedByTheControls) {
  TfrmCPUSpeed& w = Create();
  ASSERT_FALSE(w.btnSetClockRatio.Enabled());
  InstallTool();
  // CanChangeRatio looks into the folder at each call and finds the tool now. The controls keep
  // the state they were given at start-up.
  EXPECT_TRUE(w.CanChangeRatio());
  EXPECT_FALSE(w.btnSetClockRatio.Enabled());
  EXPECT_FALSE(w.cboViaRatio.Enabled());
  // Readings are ready in case the click does start a change, so that the check on the tool's runs
  // is what fails then.
  QueueCalibration(1000.0);
  w.btnSetClockRatio.Click();  // a disabled button does nothing
  EXPECT_EQ(ToolRuns(), 0);
}

// --- The command-line mode -------------------------------------------------------

class CommandLineFixture : public RatioFixture {
 protected:
  // Start-up ran to its end: the estimate is shown, the caption carries the
  // version and the sampler's timer runs.
  void ExpectCompleteStartUp(const TfrmCPUSpeed& w, const std::string& estimate_text) {
    // The version joins the caption late in start-up, so its presence shows that the creation
    // handler was not cut short.
    EXPECT_EQ(w.Caption(), "TARVO CPU Speed v0.99");
    EXPECT_EQ(w.StatusBar1.PanelText(1), "Max CPU speed: ~" + estimate_text + " Hz");
    EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());
  }
  // The creation handler stopped at the command-line mode.
  void ExpectStartUpCutShort(const TfrmCPUSpeed& w) {
    EXPECT_EQ(w.Caption(), "TARVO CPU Speed");
    // The processor is detected before the arguments are handled, so panel 0 is already filled.
    // Panel 1 still has its initial text because the estimate comes after them.
    EXPECT_EQ(w.StatusBar1.PanelText(0), "Intel CPU detected.");
    EXPECT_EQ(w.StatusBar1.PanelText(1), "panel 1");
    EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
  }
};

struct ChangeCase {
  const char* name;
  std::vector<std::string> arguments;
  bool comma_decimals;
  // What the tool receives after its command line has been split, which can differ from the ratio
  // argument: " 5.5 " arrives as "5.5".
  std::vector<std::string> tool_arguments;
  std::string log_file;  // empty: no log file
};

class CommandLineChangeTest : public CommandLineFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(CommandLineChangeTest, MeasuresRunsTheToolOnceAndAsksToEnd) {
  const ChangeCase& c = GetParam();
  // Create() handles the arguments, so the locale, the tool and the readings all have to be in
  // place before it.
  text::SetFormatSettings(c.comma_decimals ? GermanSettings() : EnglishSettings());
  InstallTool();
  // The readings are used in the order queued: 1200 is the speed before the tool runs and 1333 the
  // one after. The log's clock readings are added behind them, since calibrations read the wall
  // clock too.
  QueueCalibration(1200.0);
  QueueCalibration(1333.0);
  // The log file's clock readings (the default name's, the date's and the time's).
  source.wall_clock.insert(source.wall_clock.end(), 3, 45123.75);
  TfrmCPUSpeed& w = Create(c.arguments, 600.0);

  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(ToolRuns(), 1);
  EXPECT_EQ(LastToolCall(), (ToolCall{"2", c.tool_arguments}));
  // Asking to end does not stop the creation handler: the estimate is still made and start-up
  // completes, as the checks below show.
  EXPECT_EQ(terminate_calls, 1);
  EXPECT_EQ(w.ExitStatus(), 0);
  EXPECT_EQ(StoredMhz(), Dword(1333));
  EXPECT_EQ(w.FSpeedWatch->FCalibrationMs, 100);
  // Two calibrations, then the start-up estimate.
  EXPECT_EQ(busy_work, (std::vector<std::int32_t>{35, 33, 35, 33, 38, 38}));
  ExpectCompleteStartUp(w, c.comma_decimals ? "600.000.000" : "600,000,000");

  std::set<std::string> expected_files = {"ZedUvari.exe"};
  if (!c.log_file.empty()) expected_files.insert(c.log_file);
  EXPECT_EQ(FolderEntries(), expected_files);
  if (!c.log_file.empty()) {
    const std::string content = ReadBytes(folder_ / c.log_file);
    // Compares the part in front of the date, which is the same for each case. The lines after it
    // are checked by the log file's own test.
    EXPECT_EQ(content.substr(0, content.find("Date: ")),
              "Clock ratio has been changed.\r\nStart MHz = 1200, end MHz = 1333\r\n\r\n");
  }
}

// Keywords match in either case, and for a repeated keyword the last value counts. The word after
// "l" is the name whatever it is: in "l cr cr 8" the first "cr" names cr.txt and the second takes
// 8. A name without a dot gets ".txt". The default name contains the clock reading, written with
// the locale's decimal sign.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineChangeTest,
    ::testing::Values(
        ChangeCase{"RatioAlone", {"cr", "5.5"}, false, {"5.5"}, ""},
        ChangeCase{"UpperCaseKeywords", {"CR", "5.5", "L", "result"}, false, {"5.5"}, "result.txt"},
        ChangeCase{"MixedCaseKeyword", {"cR", "4"}, false, {"4"}, ""},
        ChangeCase{"LastRatioCounts", {"cr", "5.5", "cr", "6"}, false, {"6"}, ""},
        ChangeCase{"LogBeforeRatioAndLastNameCounts",
                   {"l", "first", "cr", "7", "l", "second"},
                   false,
                   {"7"},
                   "second.txt"},
        ChangeCase{"KeywordTakenAsLogName", {"l", "cr", "cr", "8"}, false, {"8"}, "cr.txt"},
        ChangeCase{"NameWithDotKeptAsItIs", {"cr", "9", "l", "result.log"}, false, {"9"}, "result.log"},
        ChangeCase{
            "DefaultLogName", {"cr", "5.5", "l"}, false, {"5.5"}, "LOG_FILE_TARVO CPU Speed_45123.75.txt"},
        ChangeCase{"CommaDecimals", {"cr", "5,5"}, true, {"5,5"}, ""},
        ChangeCase{"CommaDecimalsDefaultLogName",
                   {"cr", "5,5", "l"},
                   true,
                   {"5,5"},
                   "LOG_FILE_TARVO CPU Speed_45123,75.txt"},
        // Blanks around a number pass the conversion; the tool's command line
        // is split again, so they do not reach it.
        ChangeCase{"BlanksAroundTheRatio", {"cr", " 5.5 "}, false, {"5.5"}, ""},
        // The tool gets the text that was checked: what the conversion ignored
        // around the number is not passed on.
        ChangeCase{"ControlCharacterAfterTheRatio", {"cr", " 5.5\x01"}, false, {"5.5"}, ""},
        ChangeCase{"BlankAndControlCharacterAfterTheRatio", {"cr", "5.5 \x01"}, false, {"5.5"}, ""},
        ChangeCase{"TabBeforeTheRatio", {"cr", "\t6,5"}, true, {"6,5"}, ""}),
    [](const ::testing::TestParamInfo<ChangeCase>& param_info) {
      // The text becomes part of the test's name, where GoogleTest accepts letters, digits and
      // underscores, so the names contain no blanks and must differ within a suite.
      return std::string(param_info.param.name);
    });

TEST_F(CommandLineFixture, CommandLineLogFileHoldsBothSpeedsTheDateAndTheMachine) {
  // Written before the window exists, since the log is made during Create().
  // RegisteredOrganization is left out on purpose of the check: its line in the log has to appear
  // with nothing after the colon.
  WriteVersionKey([](os::Registry& registry) {
    registry.WriteString("ProductName", "Tarvo Test OS 1.0");
    registry.WriteString("CurrentVersion", "6.1.0-test");
    registry.WriteString("CurrentBuildNumber", "#1 SMP test");
    registry.WriteString("RegisteredOwner", "owner");
  });
  InstallTool();
  QueueCalibration(1200.0);
  QueueCalibration(1333.0);
  // The date is read first (late on 15 March 2023), the time second (just
  // after midnight).
  source.wall_clock.push_back(45000.0 + 0.75);
  // The whole part counts days and the fraction is a share of a day, so 2.5 / 86400 is two and a
  // half seconds past midnight, logged as 00:00:02. Two readings are enough because the log has a
  // name; the default name takes one more.
  source.wall_clock.push_back(45001.0 + 2.5 / 86400.0);
  TfrmCPUSpeed& w = Create({"CR", "5.5", "L", "result"});
  EXPECT_EQ(terminate_calls, 1);
  EXPECT_EQ(w.ExitStatus(), 0);
  EXPECT_EQ(ReadBytes(folder_ / "result.txt"),
            "Clock ratio has been changed.\r\n"
            "Start MHz = 1200, end MHz = 1333\r\n"
            "\r\n"
            "Date: 15/03/2023, Time: 00:00:02\r\n"
            "CPU Name: \r\n"
            "Vendor ID: \r\n"
            "Core ID: \r\n"
            "Windows MHz: 0\r\n"
            "OS Name: Tarvo Test OS 1.0\r\n"
            "Version: 6.1.0-test\r\n"
            "Build: #1 SMP test\r\n"
            "Registered Owner: owner\r\n"
            "Registered Organization: \r\n");
}

struct NoChangeCase {
  const char* name;
  std::vector<std::string> arguments;
  // The message boxes expected, in order. An empty list means that none appears.
  std::vector<std::string> messages;
};

class CommandLineNoChangeTest : public CommandLineFixture,
                                public ::testing::WithParamInterface<NoChangeCase> {};

TEST_P(CommandLineNoChangeTest, StartUpGoesOnAsWithoutArguments) {
  const NoChangeCase& c = GetParam();
  InstallTool();
  TfrmCPUSpeed& w = Create(c.arguments, 600.0);
  EXPECT_EQ(dialogs->messages, c.messages);
  EXPECT_EQ(ToolRuns(), 0);
  EXPECT_EQ(terminate_calls, 0);
  EXPECT_EQ(w.ExitStatus(), 0);
  EXPECT_EQ(StoredMhz(), std::nullopt);
  // This pair is the start-up estimate. A calibration would have put 35 and 33 in front of it.
  EXPECT_EQ(busy_work, (std::vector<std::int32_t>{38, 38}));
  EXPECT_EQ(w.FSpeedWatch->FCalibrationMs, 1000);
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"ZedUvari.exe"});
  ExpectCompleteStartUp(w, "600,000,000");
}

// "l" without a ratio does nothing and creates no file. A word that is no keyword, even an empty
// one, brings up the help and cancels the change, whether it stands before or after a complete
// ratio.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineNoChangeTest,
    ::testing::Values(NoChangeCase{"LogAlone", {"l", "result"}, {}},
                      NoChangeCase{"LogWithoutName", {"l"}, {}},
                      NoChangeCase{"HelpAfterACompleteRatio", {"cr", "5.5", "x"}, {kHelp}},
                      NoChangeCase{"HelpBeforeTheRatio", {"/?", "cr", "5.5"}, {kHelp}},
                      NoChangeCase{"HelpAfterLog", {"l", "result", "cr", "5.5", "-v"}, {kHelp}},
                      NoChangeCase{"EmptyKeyword", {""}, {kHelp}}),
    [](const ::testing::TestParamInfo<NoChangeCase>& param_info) {
      return std::string(param_info.param.name);
    });

struct BadRatioCase {
  const char* name;
  std::vector<std::string> arguments;
  bool comma_decimals;
  // The text that the error message quotes. It is empty when "cr" is the last argument and no
  // ratio follows.
  std::string bad_text;
};

class CommandLineBadRatioTest : public CommandLineFixture,
                                public ::testing::WithParamInterface<BadRatioCase> {};

TEST_P(CommandLineBadRatioTest, ConversionErrorEndsTheModeAndCutsStartUpShort) {
  const BadRatioCase& c = GetParam();
  text::SetFormatSettings(c.comma_decimals ? GermanSettings() : EnglishSettings());
  InstallTool();
  TfrmCPUSpeed& w = Create(c.arguments, 600.0);
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{ConversionError(c.bad_text)});
  EXPECT_EQ(ToolRuns(), 0);
  EXPECT_EQ(terminate_calls, 0);
  EXPECT_EQ(StoredMhz(), std::nullopt);
  // Not even the start-up estimate ran, because the error leaves the creation handler before that
  // step.
  EXPECT_TRUE(busy_work.empty());
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"ZedUvari.exe"});
  ExpectStartUpCutShort(w);
}

// The ratios are checked before anything is run: in "cr 5.5 cr x" the valid 5.5 starts no tool.
// The word after "cr" is taken as the ratio even if it is the keyword "l".
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineBadRatioTest,
    ::testing::Values(BadRatioCase{"MissingRatio", {"cr"}, false, ""},
                      BadRatioCase{"LettersForRatio", {"cr", "abc"}, false, "abc"},
                      BadRatioCase{"KeywordTakenAsRatio", {"cr", "l"}, false, "l"},
                      BadRatioCase{"BadRatioBeforeLog", {"cr", "abc", "l", "result"}, false, "abc"},
                      BadRatioCase{"SecondRatioBad", {"cr", "5.5", "cr", "x"}, false, "x"},
                      BadRatioCase{"PointWithCommaDecimals", {"cr", "5.5"}, true, "5.5"}),
    [](const ::testing::TestParamInfo<BadRatioCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(CommandLineFixture, CommandLineToolThatCannotStartLeavesNoLogAndDoesNotEnd) {
  ScopedEnv path("PATH", empty_.Path());
  // One calibration is enough, since the second would follow a successful start of the tool.
  QueueCalibration(1200.0);
  TfrmCPUSpeed& w = Create({"cr", "5.5", "l", "result"}, 600.0);
  EXPECT_EQ(dialogs->messages,
            std::vector<std::string>{"Error starting program ZedUvari.exe 5.5.Error Code 2"});
  EXPECT_EQ(terminate_calls, 0);
  // The speed before the change was measured; nothing after it.
  EXPECT_EQ(busy_work, (std::vector<std::int32_t>{35, 33}));
  EXPECT_EQ(StoredMhz(), std::nullopt);
  // No result.txt either: the log is written after a completed change, and this one stopped at the
  // tool.
  EXPECT_TRUE(FolderEntries().empty());
  ExpectStartUpCutShort(w);
}

TEST_F(CommandLineFixture, CommandLineNeedsNeitherViaNorTheToolInTheCurrentFolder) {
  // An Intel processor, and the tool found on the search path only.
  const TempFolder tools;
  // Outside the current folder, so CanChangeRatio stays false while the tool can still be started
  // by its name.
  InstallTool(tools.Path());
  const char* old_path = std::getenv("PATH");
  // The tool's folder comes first and the old path is kept behind it. The colon is added just when
  // there is an old path, because an empty entry in PATH stands for the current folder.
  ScopedEnv path("PATH", tools.Path() + (old_path ? ":" + std::string(old_path) : std::string()));
  QueueCalibration(1200.0);
  QueueCalibration(1100.0);
  TfrmCPUSpeed& w = Create({"cr", "5"}, 600.0);
  ASSERT_FALSE(w.FIsVia);
  EXPECT_FALSE(w.CanChangeRatio());
  EXPECT_EQ(LastToolCall(), (ToolCall{"2", {"5"}}));
  EXPECT_EQ(StoredMhz(), Dword(1100));
  EXPECT_EQ(terminate_calls, 1);
  EXPECT_TRUE(FolderEntries().empty());
  ExpectCompleteStartUp(w, "600,000,000");
}

TEST_F(CommandLineFixture, CommandLineLogThatCannotBeWrittenEndsWithAFailureStatus) {
  InstallTool();
  QueueCalibration(1200.0);
  QueueCalibration(1333.0);
  ::testing::internal::CaptureStderr();
  // The folder in the name does not exist, so the log cannot be created. The tool has run and the
  // registry is written by then, and both stay as they are.
  TfrmCPUSpeed& w = Create({"cr", "5.5", "l", "missing-folder/result"}, 600.0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ToolRuns(), 1);
  EXPECT_EQ(StoredMhz(), Dword(1333));
  EXPECT_EQ(terminate_calls, 1);
  EXPECT_NE(w.ExitStatus(), 0);
  // The log file's own failure shows no message box; standard error names the
  // file tried and the system's reason.
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(err,
            "The system log file was not written: Cannot create file \"missing-folder/result.txt\": "
            "No such file or directory\n");
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"ZedUvari.exe"});
  ExpectCompleteStartUp(w, "600,000,000");
}

TEST_F(CommandLineFixture, CommandLineLogWithTheDefaultNameNamesTheFileTried) {
  InstallTool();
  QueueCalibration(1200.0);
  QueueCalibration(1333.0);
  // Equal readings make the default name predictable: its number is 45123.75, which the folder
  // created below has to match.
  source.wall_clock.insert(source.wall_clock.end(), 3, 45123.75);
  const std::string default_name = "LOG_FILE_TARVO CPU Speed_45123.75.txt";
  fs::create_directory(folder_ / default_name);  // in the way of the file
  ::testing::internal::CaptureStderr();
  TfrmCPUSpeed& w = Create({"cr", "5.5", "l"}, 600.0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(w.ExitStatus(), 1);
  EXPECT_EQ(err, "The system log file was not written: Cannot create file \"" + default_name +
                     "\": Is a directory\n");
}

// The registry value that cannot be written: with a display its message box
// tells the person; unattended, the message goes to standard error and the
// status tells the script.
TEST_F(CommandLineFixture, CommandLineRegistryFailureFailsTheRunOnlyWhenUnattended) {
  InstallTool();
  const std::string blocker = store_.Folder() + "/plain-file";
  WriteBytes(blocker, "not a folder");
  ScopedEnv registry("TARVO_REGISTRY", blocker + "/registry");
  for (const bool unattended : {false, true}) {
    SCOPED_TRACE(unattended ? "unattended" : "with a display");
    // Set before Create(), which runs the whole command-line mode. The records are emptied with
    // it, because they belong to the fixture and would otherwise carry over from the first pass.
    headless = unattended;
    dialogs->messages.clear();
    terminate_calls = 0;
    busy_work.clear();
    QueueCalibration(1200.0);
    QueueCalibration(1333.0);
    TfrmCPUSpeed& w = Create({"cr", "5.5"}, 600.0);
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{"SetWinMHz: Failed to set ~MHz!"});
    EXPECT_EQ(terminate_calls, 1);
    // The message is recorded in both passes and the change completes in both. The exit status is
    // what differs.
    EXPECT_EQ(w.ExitStatus(), unattended ? 1 : 0);
    ExpectCompleteStartUp(w, "600,000,000");
    form->Destroy();
    form.reset();
  }
}

}  // namespace
}  // namespace tarvo::testing

/*
 * Runs a load test or a counter check on a worker thread, one at a time, and shows its progress
 * and result. Begin checks the input, resets the shared state and starts the worker, which stores
 * its result in a pending member and then sets done_. Poll, driven by a timer, reads the progress
 * and, once done_ is set, calls Finish, which joins the thread, takes over the result and displays
 * it. Cancelling requests a stop, waits for the worker and then takes the same path. The worker's
 * lambdas touch no control; that is left to the window's own methods.
 */
#include "ui/load_test_window.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "coreclock/notation.h"
#include "loadtest/counter_report.h"
#include "loadtest/load_report.h"
#include "platform/os/whole_file.h"
#include "platform/text/exception.h"
#include "platform/text/format.h"

namespace tarvo::corewatch {

namespace {

constexpr int kProgressSteps = 1000;
constexpr const char* kDefaultFileName = "load_test.csv";
// Paired by index with the titles in Columns, which loops over the titles: a title added without a
// width would read past the end of this array. ShowLoadResult fills its cells in the same order.
constexpr int kColumnWidths[] = {96, 76, 40, 44, 84, 64, 70, 70, 70, 56};

std::vector<gui::Table::Column> Columns() {
  const std::string titles[] = {
      "Load",   "Busy CPUs", "CPU",     "State", "Clock (MHz)", text::PlusMinusSign(),
      "Lowest", "Median",    "Highest", "Stall"};
  std::vector<gui::Table::Column> columns;
  for (std::size_t i = 0; i < std::size(titles); ++i) columns.push_back({titles[i], kColumnWidths[i]});
  return columns;
}

}  // namespace

LoadTestWindow::LoadTestWindow(LoadTestWindowServices services) : services_(services) {
  DefineForm();
  NameControls();
}

// The join must come before the members go: the worker writes into this object, and destroying a
// std::thread that is still joinable ends the program. Poll is not called here, so an unfinished
// task's result is dropped.
LoadTestWindow::~LoadTestWindow() {
  // Nothing runs on after the window.
  if (load_test_) load_test_->Cancel();
  counter_stop_ = true;
  if (worker_.joinable()) worker_.join();
  Destroy();
}

void LoadTestWindow::DefineForm() {
  SetCaption("Load test and counter check");
  SetBounds(0, 0, 760, 640);

  lblSeconds.SetBounds(8, 12, 110, 17);
  lblSeconds.SetCaption("Seconds a step:");
  lblSeconds.SetFocusControl(&edtSeconds);
  edtSeconds.SetBounds(120, 8, 50, 23);
  edtSeconds.SetText("3");
  btnStart.SetBounds(180, 7, 130, 25);
  btnStart.SetCaption("Start &load test");
  btnCheck.SetBounds(318, 7, 130, 25);
  btnCheck.SetCaption("Check the c&ounter");
  btnCancel.SetBounds(456, 7, 80, 25);
  btnCancel.SetCaption("Cancel");
  prgProgress.SetBounds(544, 10, 200, 19);
  prgProgress.SetRange(0, kProgressSteps);
  lblStatus.SetBounds(8, 38, 736, 17);
  lblStatus.SetCaption("Ready.");

  chartLoad.SetBounds(8, 60, 736, 250);
  tblResults.SetBounds(8, 316, 736, 160);
  tblResults.SetColumns(Columns());
  memCounter.SetBounds(8, 482, 736, 112);
  btnSave.SetBounds(576, 600, 80, 25);
  btnSave.SetCaption("&Save CSV...");
  btnClose.SetBounds(664, 600, 80, 25);
  btnClose.SetCaption("&Close");
  CenterOnScreen();

  chart::Chart& model = chartLoad.Model();
  model.SetTitle("Core clock of the busy CPUs under load");
  model.SetMaxPointsPerPage(0);
  model.BottomAxis().SetTitle("Busy CPUs");
  model.LeftAxis().SetTitle("MHz");
  // The first series is there from the start; it is the scalar load's.
  for (std::size_t i = 0; i < loadtest::kLoadKinds.size(); ++i) {
    // Series i belongs to kLoadKinds[i], and ShowLoadResult fills the series by the same index.
    // The chart supplies series 0 itself, so that one is switched to Timed while the others are
    // added as Timed.
    chart::LineSeries& series = i == 0 ? model.Series() : model.AddSeries(chart::SeriesKind::Timed, true);
    if (i == 0) series.SetKind(chart::SeriesKind::Timed, true);
    series.SetTitle(loadtest::LoadKindName(loadtest::kLoadKinds[i]));
    series.SetStyle(chart::DistinctStyle(i));
  }
  chart::ChartStyle style = chartLoad.Style();
  style.legend = true;
  style.axis_title_color = gui::clBlack;
  chartLoad.SetStyle(style);

  tmrPoll.SetEnabled(false);
  tmrPoll.SetInterval(services_.poll_ms);
  tmrPoll.OnTimer = [this] { Poll(); };
  btnStart.OnClick = [this] { btnStartClick(); };
  btnCheck.OnClick = [this] { btnCheckClick(); };
  btnCancel.OnClick = [this] { btnCancelClick(); };
  btnSave.OnClick = [this] { btnSaveClick(); };
  btnClose.OnClick = [this] { btnCloseClick(); };
  OnClose = [this] { FormClose(); };
  AddShortcut("Esc", [this] { Close(); });
  SetButtons();
}

void LoadTestWindow::NameControls() {
  edtSeconds.SetAccessibleName("Seconds a step");
  btnStart.SetAccessibleDescription(
      "Each CPU busy alone, then more of them at once, with each kind of load; the core clock of every CPU "
      "under it");
  btnCheck.SetAccessibleDescription(
      "The offsets between the CPUs' time-stamp counters, their drift against the system's clock and every "
      "source of their rate");
  btnCancel.SetAccessibleDescription("End the running test now");
  prgProgress.SetAccessibleName("Progress");
  lblStatus.SetAccessibleName("State of the test");
  chartLoad.SetAccessibleName("Core clock under load chart");
  tblResults.SetAccessibleName("Core clock of each CPU in each step");
  tblResults.SetAccessibleDescription(
      "One row per CPU of each step: the load, the busy CPUs, whether this CPU was busy, its clock with the "
      "uncertainty, the lowest, median and highest figure of the step and the share of time it was away.");
  memCounter.SetAccessibleName("Counter check");
  btnSave.SetHint("Save the load test's table as a CSV file");
}

void LoadTestWindow::Open() { Show(); }

// Must be called again whenever Running() or load_result_ changes, as Begin and Finish do. Saving
// depends on load_result_ alone, so an earlier load test can still be saved after a counter check.
void LoadTestWindow::SetButtons() {
  const bool running = Running();
  btnStart.SetEnabled(!running);
  btnCheck.SetEnabled(!running);
  edtSeconds.SetEnabled(!running);
  btnCancel.SetEnabled(running);
  btnSave.SetEnabled(!running && load_result_.has_value());
}

void LoadTestWindow::btnStartClick() { Begin(Task::Load); }
void LoadTestWindow::btnCheckClick() { Begin(Task::Counter); }

void LoadTestWindow::Begin(Task task) {
  if (Running()) return;
  const std::string given = text::Trim(edtSeconds.Text());
  char* end = nullptr;
  const double seconds = std::strtod(given.c_str(), &end);
  // strtod must use up the whole text, so "3s" is refused. The range test is a negated "inside"
  // test so that NaN, which strtod accepts, fails it too. The throw comes before any state
  // changes, so the window stays as it was.
  if (given.empty() || end != given.c_str() + given.size() || !(seconds >= 0.05 && seconds <= 3600)) {
    throw Exception("'" + given + "' is not a number of seconds from 0.05 to 3600");
  }
  // Cleared before the thread starts: done later, it could wipe out the signal of a quick worker,
  // and Poll would never reach Finish.
  done_ = false;
  task_ = task;
  prgProgress.SetPosition(0);
  if (task == Task::Load) {
    loadtest::LoadTestSettings settings;
    settings.seconds = seconds * services_.seconds_scale;
    // Kept as a member because Poll and btnCancelClick use the object while the worker is inside
    // Run.
    load_test_ = std::make_unique<loadtest::LoadTest>(*services_.load, settings);
    lblStatus.SetCaption("Load test running...");
    worker_ = std::thread([this] {
      pending_load_ = load_test_->Run();
      // Set last, since Poll takes it as leave to call Finish, which moves the pending result out.
      done_ = true;
    });
  } else {
    counter_stop_ = false;
    counter_progress_ = 0;
    loadtest::CounterCheckSettings settings;
    // The field accepts up to 3600, but this check is capped: 30 typed runs with 10.
    settings.seconds = std::min(seconds, 10.0);
    lblStatus.SetCaption("Counter check running...");
    // The settings are captured by value because the local variable is gone once Begin returns,
    // while the thread runs on.
    worker_ = std::thread([this, settings] {
      pending_counter_ = loadtest::RunCounterCheck(*services_.counter, settings, counter_stop_,
                                                   [this](double share) { counter_progress_ = share; });
      done_ = true;
    });
  }
  SetButtons();
  tmrPoll.SetEnabled(true);
}

// WaitForTask and btnCancelClick also call this, after joining the worker; done_ is set by then,
// so the call goes straight on to Finish.
void LoadTestWindow::Poll() {
  if (!Running()) return;
  double fraction = 0;
  if (task_ == Task::Load && load_test_) {
    const loadtest::LoadProgress progress = load_test_->Progress();
    fraction = progress.fraction;
    // A negative current_step has no entry in the plan and, cast to an unsigned index, would land
    // far outside it. The caption counts from one: with 2 steps done it says "Step 3".
    if (!done_ && progress.current_step >= 0) {
      const loadtest::Step& step =
          load_test_->GetPlan().steps[static_cast<std::size_t>(progress.current_step)];
      lblStatus.SetCaption("Step " + std::to_string(progress.steps_done + 1) + " of " +
                           std::to_string(progress.steps_to_run) + ": " + loadtest::LoadKindName(step.load) +
                           " on CPU " + loadtest::CpuListText(step.busy_cpus));
    }
  } else {
    fraction = counter_progress_;
  }
  // The fraction is scaled to the bar's range of 0 to 1000, so 0.256 puts it at 256.
  prgProgress.SetPosition(static_cast<int>(std::lround(fraction * kProgressSteps)));
  if (done_) Finish();
}

void LoadTestWindow::WaitForTask() {
  if (worker_.joinable()) worker_.join();
  Poll();
}

void LoadTestWindow::Finish() {
  if (worker_.joinable()) worker_.join();
  tmrPoll.SetEnabled(false);
  const Task task = task_;
  // Cleared after the join and before SetButtons; the local copy still tells which result to take.
  task_ = Task::None;
  // The worker has ended: its result is the window's now.
  if (task == Task::Load) {
    load_result_ = std::move(pending_load_);
    ShowLoadResult();
  } else {
    counter_result_ = std::move(pending_counter_);
    ShowCounterResult();
  }
  SetButtons();
}

void LoadTestWindow::btnCancelClick() {
  if (!Running()) return;
  // load_test_ is not reset after a run, so it may be an earlier test while a counter check is
  // running. Both stop requests are therefore made without asking which task is on.
  if (load_test_) load_test_->Cancel();
  counter_stop_ = true;
  // The task ends within moments of the request.
  if (worker_.joinable()) worker_.join();
  Poll();
}

void LoadTestWindow::ShowLoadResult() {
  if (!load_result_) return;
  const loadtest::LoadTestResult& result = *load_result_;
  const text::FormatSettings& settings = text::CurrentFormatSettings();
  std::vector<std::vector<std::string>> rows;
  for (const loadtest::StepResult& step : result.steps) {
    const std::string load = loadtest::LoadKindName(step.step.load);
    const std::string busy = loadtest::CpuListText(step.step.busy_cpus);
    if (!step.ran) {
      // A step that did not run gets a single row, with its reason in the clock column. A CPU
      // without a figure also ends its row there.
      rows.push_back({load, busy, "", "not run", step.why_not});
      continue;
    }
    for (const loadtest::CpuUnderLoad& cpu : step.cpus) {
      std::vector<std::string> row = {load, busy, std::to_string(cpu.cpu), cpu.busy ? "busy" : "idle"};
      if (cpu.hz) {
        row.push_back(coreclock::Mhz(*cpu.hz, settings, 0));
        row.push_back(coreclock::PlusMinus(cpu.uncertainty, settings));
        if (cpu.movement) {
          row.push_back(coreclock::Mhz(cpu.movement->lowest_hz, settings, 0));
          row.push_back(coreclock::Mhz(cpu.movement->median_hz, settings, 0));
          row.push_back(coreclock::Mhz(cpu.movement->highest_hz, settings, 0));
        } else {
          // Three empty cells keep the stall share in the last column when there is no movement to
          // show.
          row.insert(row.end(), 3, "");
        }
        row.push_back(coreclock::Percent(cpu.stall_share, settings, 1) + " %");
      } else {
        row.push_back("no figure: " + cpu.why_no_figure);
      }
      rows.push_back(row);
    }
  }
  tblResults.SetRows(rows);

  chart::Chart& model = chartLoad.Model();
  std::map<loadtest::LoadKind, chart::SeriesPoints> lines;
  for (const loadtest::LoadPoint& point : loadtest::LoadPoints(result)) {
    chart::SeriesPoints& line = lines[point.load];
    const double mhz = point.hz / 1e6;
    line.x.push_back(point.busy_count);
    line.y.push_back(mhz);
    // The uncertainty is a share of the clock: 3000 MHz with 0.01 gives a band from 2970 to 3030.
    // The lower edge stops at zero for a share above 1.
    line.low.push_back(std::max(0.0, mhz * (1 - point.uncertainty)));
    line.high.push_back(mhz * (1 + point.uncertainty));
  }
  // A load without points gets an empty entry from the map's operator[], so each series is
  // assigned anew and not skipped.
  for (std::size_t i = 0; i < loadtest::kLoadKinds.size(); ++i)
    model.SeriesAt(i).Assign(lines[loadtest::kLoadKinds[i]]);

  std::string missing;
  for (const loadtest::LoadKind kind : loadtest::kLoadKinds) {
    if (!result.kinds.Of(kind).available)
      missing +=
          " " + loadtest::LoadKindName(kind) + " not available: " + result.kinds.Of(kind).why_not + ".";
  }
  lblStatus.SetCaption((result.cancelled ? "Load test cancelled: " : "Load test done: ") +
                       std::to_string(result.StepsRun()) + " steps ran." + missing);
}

void LoadTestWindow::ShowCounterResult() {
  if (!counter_result_) return;
  memCounter.SetText(loadtest::FormatCounterCheckText(*counter_result_, text::CurrentFormatSettings()));
  lblStatus.SetCaption(counter_result_->cancelled ? "Counter check cancelled." : "Counter check done.");
}

void LoadTestWindow::btnSaveClick() {
  if (!load_result_) return;
  dlgSave.SetFilter("CSV files|*.csv");
  dlgSave.SetFileName(kDefaultFileName);
  if (!dlgSave.Execute()) return;
  std::string name = text::Trim(dlgSave.FileName());
  if (name.empty()) name = kDefaultFileName;
  // A returned value means failure, and at_creation chooses the wording. The name was trimmed
  // above and falls back to the default if nothing is left.
  if (const std::optional<os::WholeFileFailure> failure =
          os::ReplaceWholeFile(name, loadtest::FormatLoadTestCsv(*load_result_))) {
    throw Exception((failure->at_creation ? "Cannot create file \"" : "Cannot write file \"") + name +
                    "\": " + failure->reason);
  }
}

void LoadTestWindow::btnCloseClick() { Close(); }

void LoadTestWindow::FormClose() {
  // Closing during a task cancels it and waits for the worker, so the timer is off and the result
  // taken over by the time this returns.
  if (Running()) btnCancelClick();
}

}  // namespace tarvo::corewatch

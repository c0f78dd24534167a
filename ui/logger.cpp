// The periodic logger with its fixed in-memory log, and the two text exports
// (the log and the charted samples) through the save dialog.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/counter_interval.h"
#include "platform/text/exception.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "ui/cpu_speed_form.h"

namespace tarvo {

void TfrmCPUSpeed::btnLogCpuSpeedClick() {
  if (TimerLog.Enabled()) {
    StopLogging();
  } else {
    StartLogging();
  }
}

void TfrmCPUSpeed::StartLogging() {
  // The period is checked before anything changes, so that a typo neither
  // discards the previous log nor leaves a logger that never ticks.
  const std::string period_text = cboLogPeriod.Text();
  const long double seconds = text::StrToFloat(period_text);
  const long double ms = seconds * 1000.0L;
  constexpr auto kMaxInterval = std::numeric_limits<std::uint32_t>::max();
  // The timer's interval is a whole number of milliseconds from 1 up.
  if (!(ms >= 0.0L && ms < static_cast<long double>(kMaxInterval)) || text::RoundHalfEven(ms) < 1) {
    throw Exception("The update period '" + period_text +
                    "' cannot be used: it must round to at least 1 ms (0.001 s) and be less than 4294967 "
                    "seconds.");
  }
  if (!FLogWatch) throw EHiResNotAvailable();

  FLogIndex = -1;
  FLogLastTsc = 0;
  TimerLog.SetInterval(static_cast<std::uint32_t>(text::RoundHalfEven(ms)));
  TimerLog.SetEnabled(true);
  btnLogCpuSpeed.SetCaption("Stop Logging");
  btnSaveLogFile.SetEnabled(false);
  cboLogPeriod.SetEnabled(false);
}

void TfrmCPUSpeed::StopLogging() {
  TimerLog.SetEnabled(false);
  btnLogCpuSpeed.SetCaption("Start Logging");
  btnSaveLogFile.SetEnabled(true);
  cboLogPeriod.SetEnabled(true);
}

void TfrmCPUSpeed::TimerLogTimer() { LogSample(); }

void TfrmCPUSpeed::LogSample() {
  if (FLogIndex >= kLogEntries - 1) {
    // No room for another entry: stop as "Stop Logging" would, and say why.
    StopLogging();
    gui::ShowMessage("The log is full (" + text::FormatNumber(kLogEntries) +
                     " entries): logging has stopped. Save the log before starting again.");
    return;
  }
  ++FLogIndex;
  const auto index = static_cast<std::size_t>(FLogIndex);
  if (FIsTransmeta) {
    FLog[index] = ReadTransmetaMHz();
    return;
  }
  if (FLogLastTsc != 0) {
    const CounterSpan span = StopCounterInterval(source_, *FLogWatch, FLogLastTsc, FLogNowTsc);
    const double seconds = static_cast<double>(span.seconds);
    FLog[index] = text::RoundHalfEven(static_cast<long double>(span.cycles) /
                                      static_cast<long double>(seconds) / 1'000'000.0L);
    StartCounterInterval(source_, *FLogWatch, FLogLastTsc);
  } else {
    FLogLastTsc = source_.ReadCycles();
    FLogIndex = -1;
    FLogWatch->Start();
  }
}

void TfrmCPUSpeed::btnSaveLogFileClick() { SaveLogData(); }

void TfrmCPUSpeed::btnSaveClick() { SaveGraphData(); }

void TfrmCPUSpeed::SaveLogData() {
  SaveData(
      "DezAdovuZeduv_LOG.txt", "Cpu Speed Log File",
      [this] { return ", Update Interval: " + cboLogPeriod.Text() + " seconds"; },
      [this] { return static_cast<std::size_t>(FLogIndex + 1); },
      [this](std::size_t i) {
        return text::Format("%6.0n\t   %11d", {static_cast<long double>(i), FLog[i]});
      });
}

void TfrmCPUSpeed::SaveGraphData() {
  // The rows are counted when the dialog has closed: the sampler may have
  // added points meanwhile.
  SaveData(
      "DezAdovuZeduv_OUT.txt", "Cpu Speed Output File", [] { return std::string(); },
      [this] { return FSeries ? FSeries->Count() : 0; },
      [this](std::size_t i) {
        return text::Format("%6.0n\t   %11n",
                            {static_cast<long double>(i), static_cast<long double>(FSeries->YValue(i))});
      });
}

void TfrmCPUSpeed::SaveData(const std::string& default_name, const std::string& title_line,
                            const std::function<std::string()>& date_line_tail,
                            const std::function<std::size_t()>& count,
                            const std::function<std::string(std::size_t)>& row) {
  SaveDialog1.SetFilter("*.txt");
  SaveDialog1.SetFileName(default_name);
  if (!SaveDialog1.Execute()) return;
  std::string name = text::Trim(SaveDialog1.FileName());
  if (name.empty()) name = default_name;
  const std::size_t rows = count();

  text::TextFileWriter file;
  file.Open(name);
  file.WriteLine(title_line);
  file.WriteLine();
  const double date = source_.Now();
  const double time = source_.Now();
  file.WriteLine("Date: " + text::DateToStr(date) + ", Time: " + text::TimeToStr(time) + date_line_tail());
  file.WriteLine();
  file.WriteLine("Sample    Clock speed (MHz)");
  file.WriteLine("========  =================");
  for (std::size_t i = 0; i < rows; ++i) file.WriteLine(row(i));
  file.Close();
}

}  // namespace tarvo

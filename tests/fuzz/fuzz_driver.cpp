// The main program of a fuzz target where libFuzzer is not at hand (g++
// builds): it runs LLVMFuzzerTestOneInput on every input of the corpus, then
// on inputs made from them by random changes, with a fixed seed, until a time
// or run limit. It takes libFuzzer's command line, so one test line serves
// both:
//
//   target [-max_total_time=S] [-runs=N] [-seed=N] [-max_len=N] [-dict=FILE] [-artifact_prefix=P]
//          [FILE|FOLDER]...
//
// Folders are corpora (read, never written); when only files are given, each
// is run once (to replay a crash). Without -max_total_time and -runs the
// random runs go on until stopped. Other "-" options are ignored. The random
// changes are libFuzzer's usual kinds: bits and bytes changed, inserted or
// erased, stretches copied, dictionary words put in, two inputs spliced.
// Nothing guides them (there is no coverage feedback), so the corpus carries
// the cases that matter and the random runs add breadth around them.
//
// An input that crashes the target (a signal, an exception that escapes, a
// sanitizer report) is written to "crash-input" first, in the current folder
// or after the -artifact_prefix= given.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Present when a sanitizer runtime is linked in.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// The input being run, for the crash handlers (which may only make
// async-signal-safe calls).
const char* current_data = nullptr;
std::size_t current_size = 0;
std::string crash_file = "crash-input";

void SaveCurrentInput() {
  if (current_data == nullptr) return;
  const int fd = ::open(crash_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < current_size) {
    const ssize_t put = ::write(fd, current_data + done, current_size - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
  constexpr char kNote[] = "\nfuzz: the input that failed is in ";
  ssize_t ignored = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
  ignored = ::write(STDERR_FILENO, crash_file.data(), crash_file.size());
  ignored = ::write(STDERR_FILENO, "\n", 1);
  static_cast<void>(ignored);
  current_data = nullptr;
}

void OnFatalSignal(int signal_number) {
  SaveCurrentInput();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void RunOne(const std::string& input) {
  current_data = input.data();
  current_size = input.size();
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  current_data = nullptr;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The words of a libFuzzer dictionary: one quoted word a line (`name="word"`
// or `"word"`), with \\, \" and \xNN escapes; "#" starts a comment line.
std::vector<std::string> ReadDictionary(const std::string& file) {
  std::vector<std::string> words;
  std::istringstream lines(ReadFile(file));
  std::string line;
  while (std::getline(lines, line)) {
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    if (line.empty() || line.front() == '#' || open == std::string::npos || close <= open) continue;
    std::string word;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        ++i;
        if (line[i] == 'x' && i + 2 < close) {
          word += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
          i += 2;
          continue;
        }
      }
      word += line[i];
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

class Mutator {
 public:
  Mutator(std::uint64_t seed, std::vector<std::string> dictionary, std::size_t max_length)
      : random_(seed), dictionary_(std::move(dictionary)), max_length_(max_length) {}

  // A new input made from `input` by one to five random changes, `other`
  // standing by for a splice.
  std::string Mutate(std::string input, const std::string& other) {
    const int changes = 1 + static_cast<int>(Below(5));
    for (int c = 0; c < changes; ++c) Change(input, other);
    if (input.size() > max_length_) input.resize(max_length_);
    return input;
  }

  std::size_t Below(std::size_t bound) {
    return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

 private:
  void Change(std::string& input, const std::string& other) {
    static constexpr char kSpecialBytes[] = "\0\n\r\t \\\"'%,;:=@[]-0123456789abcdefABCDEFxX";
    static constexpr std::string_view kSpecial(kSpecialBytes, sizeof kSpecialBytes - 1);
    const std::size_t at = Below(input.size() + 1);
    switch (Below(9)) {
      case 0:  // flip a bit
        if (!input.empty()) input[Below(input.size())] ^= static_cast<char>(1 << Below(8));
        break;
      case 1:  // set a byte
        if (!input.empty()) input[Below(input.size())] = static_cast<char>(Below(256));
        break;
      case 2:  // insert a byte that matters to text formats
        input.insert(at, 1, kSpecial[Below(kSpecial.size())]);
        break;
      case 3:  // insert a random byte
        input.insert(at, 1, static_cast<char>(Below(256)));
        break;
      case 4:  // erase a stretch
        if (!input.empty())
          input.erase(Below(input.size()), 1 + Below(std::min<std::size_t>(16, input.size())));
        break;
      case 5: {  // copy a stretch elsewhere
        if (input.empty()) break;
        const std::size_t from = Below(input.size());
        const std::size_t length = 1 + Below(std::min<std::size_t>(64, input.size() - from));
        input.insert(at, input.substr(from, length));
        break;
      }
      case 6:  // put in a dictionary word
      case 7:
        if (!dictionary_.empty()) input.insert(at, dictionary_[Below(dictionary_.size())]);
        break;
      default: {  // splice: the start of this input and the end of the other
        const std::size_t from = Below(other.size() + 1);
        input = input.substr(0, at) + other.substr(from);
        break;
      }
    }
  }

  std::mt19937_64 random_;
  std::vector<std::string> dictionary_;
  std::size_t max_length_;
};

bool Option(std::string_view arg, std::string_view name, std::string& value) {
  if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=') return false;
  value = std::string(arg.substr(name.size() + 1));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double max_seconds = 0;
  long long max_runs = -1;
  std::uint64_t seed = 1;
  std::size_t max_length = 4096;
  std::vector<std::string> dictionary;
  std::vector<std::string> corpus;
  bool folders = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string value;
    if (Option(arg, "-max_total_time", value)) {
      max_seconds = std::stod(value);
    } else if (Option(arg, "-runs", value)) {
      max_runs = std::stoll(value);
    } else if (Option(arg, "-seed", value)) {
      seed = std::stoull(value);
    } else if (Option(arg, "-max_len", value)) {
      max_length = std::stoull(value);
    } else if (Option(arg, "-dict", value)) {
      dictionary = ReadDictionary(value);
    } else if (Option(arg, "-artifact_prefix", value)) {
      crash_file = value + "crash-input";
    } else if (arg.starts_with("-")) {
      continue;  // a libFuzzer option that means nothing here
    } else if (std::filesystem::is_directory(argv[i])) {
      folders = true;
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());  // the same order on every machine
      for (const auto& file : files) corpus.push_back(ReadFile(file));
    } else {
      corpus.push_back(ReadFile(argv[i]));
    }
  }

  for (const int signal_number : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    ::signal(signal_number, OnFatalSignal);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(SaveCurrentInput);

  const auto start = std::chrono::steady_clock::now();
  for (const std::string& input : corpus) RunOne(input);
  if (!folders) {
    std::fprintf(stderr, "fuzz: ran %zu inputs\n", corpus.size());
    return 0;
  }

  // Random runs. Now and then a changed input joins the pool that later
  // changes start from, so that changes can build on each other.
  Mutator mutator(seed, std::move(dictionary), max_length);
  std::vector<std::string> pool = corpus;
  if (pool.empty()) pool.emplace_back();
  const std::size_t corpus_size = pool.size();
  long long runs = 0;
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  while ((max_runs < 0 || runs < max_runs) && (max_seconds <= 0 || elapsed() < max_seconds)) {
    const std::string& base = pool[mutator.Below(pool.size())];
    const std::string& other = pool[mutator.Below(pool.size())];
    std::string input = mutator.Mutate(base, other);
    RunOne(input);
    ++runs;
    if (mutator.Below(16) == 0) {
      if (pool.size() < corpus_size + 512) {
        pool.push_back(std::move(input));
      } else {
        pool[corpus_size + mutator.Below(512)] = std::move(input);
      }
    }
  }
  std::fprintf(stderr, "fuzz: %zu corpus inputs and %lld changed inputs in %.1f s (seed %llu), no failure\n",
               corpus.size(), runs, elapsed(), static_cast<unsigned long long>(seed));
  return 0;
}

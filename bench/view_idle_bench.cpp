// The idle processor use of the running player on the sample publication,
// on the desktop back end, over 10 s of wall time: the share of one core
// that the process used (user and system time over wall time). It must
// stay under 2 %. Needs an X display (DISPLAY); the program and the sample
// are found beside this benchmark in the build tree.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string BuildRoot() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string exe(path);
  exe = exe.substr(0, exe.rfind('/'));  // bench/
  return exe.substr(0, exe.rfind('/'));
}

// User plus system time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state ... cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

void BM_PlayerIdleCpu(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY for the desktop back end");
    return;
  }
  const std::string root = BuildRoot();
  const std::string player = root + "/player/kstplayer";
  const std::string sample = root + "/samples/sample.kst";
  if (access(player.c_str(), X_OK) != 0 || access(sample.c_str(), R_OK) != 0) {
    state.SkipWithError("build kstplayer and the sample publication first");
    return;
  }
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(player.c_str(), player.c_str(), sample.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Let start-up pass, then measure.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = CpuTicks(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long after = CpuTicks(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (before < 0 || after < 0) {
      state.SkipWithError("the player ended early");
      return;
    }
    const double cpu = static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    state.counters["core_percent"] = 100.0 * cpu / wall;
    state.SetIterationTime(wall);
  }
}
BENCHMARK(BM_PlayerIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

/*
 * Runs cp as a child process and times copy callbacks for the benchmarks. RunCp starts cp, found
 * through PATH, and waits for it. TimeCall times any callback that reports success and ends the
 * process when it fails. TimeCopy builds on TimeCall: once the clock has stopped, it deletes the
 * copied file and syncs the disk.
 */
#include "bench/support/BenchSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace tarnwick::bench {

bool RunCp(const std::string& file, const std::string& folder)
{
    const std::string target = folder + "/";
    const char* argv[] = {"cp", file.c_str(), target.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    // Success needs all three: waitpid reaped this child, cp exited normally, and its exit code
    // was 0.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double TimeCall(const std::function<bool()>& copy)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = copy();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "copy failed\n");
        std::exit(1);
    }
    return seconds;
}

double TimeCopy(const std::function<bool()>& copy, const std::string& copied)
{
    const double seconds = TimeCall(copy);
    // Deleting and syncing happen after the clock stops, so they add nothing to the time returned.
    std::filesystem::remove(copied);
    sync();
    return seconds;
}

} // namespace tarnwick::bench

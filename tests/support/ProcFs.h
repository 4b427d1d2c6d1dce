#pragma once

// What the kernel shows about a process in /proc: its timers, capabilities, open pipes and children. Tests
// of the wake helper and its launcher read these from outside, as a user's tools would.

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// A timerfd as /proc/PID/fdinfo shows it. `secondsLeft` is the whole seconds until it fires.
struct TimerFdInfo {
    int clockId = -1;
    int settimeFlags = -1;
    long long secondsLeft = -1;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a "Key:\tvalue" line of /proc/PID/status, or nothing when the process is gone.
inline std::optional<std::string> procStatus(pid_t pid, const std::string& key) {
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            const std::size_t value = line.find_first_not_of(" \t", key.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return std::nullopt;
}

// The symbolic links of every open descriptor of the process ("pipe:[123]", "anon_inode:[timerfd]", ...).
inline std::vector<std::pair<int, std::string>> openDescriptors(pid_t pid) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError)
            found.emplace_back(std::stoi(entry.path().filename().string()), target.string());
    }
    return found;
}

// The process's timerfds, as the kernel reports them.
inline std::vector<TimerFdInfo> timerFds(pid_t pid) {
    std::vector<TimerFdInfo> timers;
    for (const auto& [fd, target] : openDescriptors(pid)) {
        if (target != "anon_inode:[timerfd]")
            continue;
        std::istringstream info(readText("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd)));
        TimerFdInfo timer;
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("clockid:", 0) == 0)
                timer.clockId = std::stoi(line.substr(8));
            else if (line.rfind("settime flags:", 0) == 0)
                timer.settimeFlags = std::stoi(line.substr(14), nullptr, 8);
            else if (line.rfind("it_value: (", 0) == 0)
                timer.secondsLeft = std::stoll(line.substr(11));
        }
        timers.push_back(timer);
    }
    return timers;
}

// The processes whose parent is `parent`, zombies included.
inline std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        const std::optional<std::string> ppid = procStatus(pid, "PPid");
        if (ppid && std::stoi(*ppid) == parent)
            children.push_back(pid);
    }
    return children;
}

// The program a process runs, or "" once it is gone.
inline std::string executableOf(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

} // namespace testing_support

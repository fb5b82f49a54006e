#pragma once
// The two programs started as a person starts them: to their end, or running until stopped.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace programs {

struct Outcome {
    int status = -1;
    std::string output;   // standard output and error together
};

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs to its end, bounded, so a program that wrongly goes on running fails the test instead of
// hanging it. `env` holds "NAME=value" to add and "-NAME" to remove.
inline Outcome run(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}) {
    std::string command = "env";
    // env takes its removals before any assignment.
    for (const auto& e : env)
        if (e[0] == '-') command += " -u " + quoted(e.substr(1));
    for (const auto& e : env)
        if (e[0] != '-') command += " " + quoted(e);
    command += " timeout 30 " + quoted(program);
    for (const auto& a : args) command += " " + quoted(a);
    command += " 2>&1";
    Outcome out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.output.append(buf, n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

inline std::string writeFile(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A process's start (clock ticks after boot), which tells it from a later one given its pid; empty once
// it has ended, a zombie included.
inline std::string startOf(pid_t pid) {
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size()) return "";
    // After the name, which may hold spaces: the state (the 3rd field), then on to the 22nd.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    if (!(fields >> field) || field == "Z") return "";
    for (int at = 4; at <= 22; ++at)
        if (!(fields >> field)) return "";
    return field;
}

// A process a test may have to end: its pid and its start, taken while it ran. On a busy machine the
// pid may by then be another process's, which is left alone.
struct Recorded {
    pid_t pid = 0;
    std::string start;

    static Recorded of(pid_t pid) { return Recorded{pid, startOf(pid)}; }
    // As the run script and the stand-in build note one: "PID START".
    friend std::istream& operator>>(std::istream& in, Recorded& process) { return in >> process.pid >> process.start; }
    bool lives() const { return !start.empty() && startOf(pid) == start; }
    // Held by a descriptor of its own while its start is compared, the pid cannot pass to another
    // process before the signal.
    void kill(int signal = SIGKILL) const {
        if (start.empty()) return;
        const int held = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (held < 0) return;
        if (startOf(pid) == start) ::syscall(SYS_pidfd_send_signal, held, signal, nullptr, 0);
        ::close(held);
    }
};

// A loopback port bound but not listening while this lives: a connection there is refused at once.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~ClosedPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }
    // Listens on it, as another program holding the port would: a connection there is then taken.
    bool listen() { return fd_ >= 0 && ::listen(fd_, 1) == 0; }
    // Lets the port go, for a program that is to listen on it.
    int release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return port_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A program left running, its output in a file; stopped with SIGTERM when it goes. Started in the
// folder `cwd` when one is given.
class Running {
public:
    Running(const std::string& program, const std::vector<std::string>& args, const std::string& output,
            const std::string& cwd = "")
        : output_(output) {
        // Made before the fork: the child only calls what is safe in a copy of a threaded process.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        if (fd >= 0) ::close(fd);
    }
    ~Running() { stop(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Waits (at most `realLimit`) until `done` holds, or the program ended: then whether it holds. What
    // the program leaves (its output, a file it writes) is looked at every 20 ms, as it tells of it no
    // other way.
    bool waitUntil(const std::function<bool()>& done, std::chrono::seconds realLimit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + realLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            if (ended()) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Waits (at most 30 real seconds) until the output holds `part`, or the program ended.
    bool waitFor(const std::string& part) {
        return waitUntil([&] { return output().find(part) != std::string::npos; });
    }
    std::string output() const { return readAll(output_); }
    pid_t pid() const { return pid_; }
    bool running() { return !ended(); }
    // Sends `signal` (0: none, it only waits) and waits for the end, at most `realLimit`: the exit
    // status, or -1 when it did not exit (killed by a signal, or still running; then it is stopped
    // when it goes).
    int signalAndWait(int signal, std::chrono::seconds realLimit) {
        if (pid_ <= 0) return status_;
        // The kernel says when it ends: a descriptor of the process, readable from then on.
        const int ends = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        ::kill(pid_, signal);
        if (ends < 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = 0;
            return status_;
        }
        pollfd end{ends, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + realLimit;
        bool over = false;
        while (!over && !ended()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) over = true;
            else ::poll(&end, 1, static_cast<int>(left.count()));   // a signal's EINTR only asks again
        }
        ::close(ends);
        return over ? -1 : status_;
    }
    // The exit status once stopped by SIGTERM (or ended on its own); -1 when it did not exit.
    int stop() {
        if (pid_ <= 0) return status_;
        if (!ended()) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        pid_ = 0;
        return status_;
    }

private:
    bool ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = 0;
        return true;
    }
    std::string output_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace programs

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::string fixture(const std::string& name) {
    const std::string path = std::string(QUORVELT_SOURCE_DIR) + "/tests/data/" + name;
    if (!file_exists(path)) {
        ADD_FAILURE() << "missing fixture " << path;
        return "";
    }
    return read_file(path);
}

bool check_image_hash(const uint8_t* image, const std::string& expected, const std::string& name,
                      const uint8_t* palette) {
    const std::string mismatch =
        harness::check_image_hash(image, expected, name, QUORVELT_BINARY_DIR, palette);
    if (!mismatch.empty()) {
        ADD_FAILURE() << mismatch;
    }
    return mismatch.empty();
}

// '*' matches any run of bytes; everything else matches itself.
bool matches(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

static std::string shell_quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs a shell command line with the output captured; returns the status
// pclose gives, or -1 when the command could not be started.
static int run_captured(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "popen failed";
        return -1;
    }
    char buffer[4096];
    size_t n;
    output->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output->append(buffer, n);
    }
    return ::pclose(pipe);
}

// The command line of a built program without a display, stopped by
// `timeout` with `timeout_flags` after `seconds`.
static std::string built_program_command(const std::string& program,
                                         const std::vector<std::string>& words,
                                         const std::string& timeout_flags, int seconds) {
    std::string command = "SDL_VIDEODRIVER=dummy timeout " + timeout_flags + " " +
                          std::to_string(seconds) + " " + shell_quoted(program);
    for (const std::string& word : words) {
        command += " " + shell_quoted(word);
    }
    return command + " </dev/null 2>/dev/null";
}

int run_built_program(const std::string& program, const std::vector<std::string>& words,
                      int timeout_seconds, std::string* output) {
    const int status = run_captured(
        built_program_command(program, words, "-s KILL", timeout_seconds), output);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --foreground: without it timeout sends the signal twice, to the program
// and then to its whole process group, and a program that ends at once on
// a second SIGTERM would not end as it does on one.
int run_built_program_until(const std::string& program, const std::vector<std::string>& words,
                            const char* signal, int seconds, std::string* output) {
    const int status = run_captured(
        built_program_command(program, words,
                              std::string("--foreground --preserve-status -s ") + signal,
                              seconds),
        output);
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    const int code = WEXITSTATUS(status);
    return code >= 128 ? -(code - 128) : code;
}

bool wait_for_window(const std::string& xdotool, const std::string& display,
                     const std::string& name, double seconds) {
    const std::string command = "DISPLAY=" + shell_quoted(display) + " " + shell_quoted(xdotool) +
                                " search --onlyvisible --name " + shell_quoted(name) +
                                " >/dev/null 2>&1";
    const double until = now_seconds() + seconds;
    for (;;) {
        if (std::system(command.c_str()) == 0) {
            return true;
        }
        if (now_seconds() > until) {
            return false;
        }
        ::usleep(20000);
    }
}

double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

static pid_t spawn(const std::vector<std::string>& argv, const Environment& environment,
                   const char* out, const char* err, StandardOutput output) {
    int pipe_ends[2] = {-1, -1};
    if (output == StandardOutput::kClosedPipe && ::pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe failed";
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) {
        // The reader goes at once: every write of the program finds it gone.
        if (pipe_ends[0] >= 0) {
            ::close(pipe_ends[0]);
            ::close(pipe_ends[1]);
        }
        return pid;
    }
    for (const auto& variable : environment) {
        if (variable.second.empty()) {
            ::unsetenv(variable.first.c_str());
        } else {
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (output == StandardOutput::kClosed) {
        ::close(1);
    } else if (output == StandardOutput::kClosedPipe) {
        ::dup2(pipe_ends[1], 1);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
    }
    // A new process group, so that a signal for the test's terminal does not
    // reach it.
    ::setpgid(0, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

LaunchedProgram::LaunchedProgram(const std::string& program, const std::vector<std::string>& words,
                                 const Environment& environment, StandardOutput output) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), words.begin(), words.end());
    pid_ = spawn(argv, environment, "program.out", "program.err", output);
}

LaunchedProgram::~LaunchedProgram() {
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

bool LaunchedProgram::ended_within(double seconds) {
    const double until = now_seconds() + seconds;
    while (!ended_) {
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            break;
        }
        if (now_seconds() > until) {
            break;
        }
        pause_briefly();
    }
    return ended_;
}

void LaunchedProgram::pause_briefly() {
    ::usleep(10000);
}

int LaunchedProgram::exit_code() const {
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int LaunchedProgram::end_signal() const {
    return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

std::string LaunchedProgram::output() const {
    return read_file("program.out");
}

std::string LaunchedProgram::errors() const {
    return read_file("program.err");
}

std::string find_in_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

XvfbServer::XvfbServer(const std::string& xvfb) {
    lock_fd_ = ::open("/tmp/quorvelt-tests-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd_ >= 0) {
        ::flock(lock_fd_, LOCK_EX);
    }
    // A display number nobody uses: Xvfb picks it and writes it out.
    int number_pipe[2];
    if (::pipe(number_pipe) != 0) {
        return;
    }
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(number_pipe[0]);
        const std::string fd = std::to_string(number_pipe[1]);
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                "1024x768x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(number_pipe[1]);
    // Xvfb writes the number and its line end apart, and ends with a fatal
    // error when the second write finds the pipe closed: read the whole
    // line before closing it.
    std::string number;
    char c = 0;
    while (number.size() < 16 && ::read(number_pipe[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(number_pipe[0]);
    if (!number.empty() && c == '\n') {
        display_ = ":" + number;
    }
    // Until a client can connect: on a busy machine the number can come
    // before the socket takes connections.
    if (!display_.empty()) {
        const std::string path = "/tmp/.X11-unix/X" + display_.substr(1);
        for (int i = 0; i < 1000; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            const bool connected =
                fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                     sizeof address) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (connected) {
                break;
            }
            ::usleep(10000);
        }
    }
}

XvfbServer::~XvfbServer() {
    end();
    if (lock_fd_ >= 0) {
        ::close(lock_fd_); // lets the next server start
    }
}

void XvfbServer::end() {
    // Told to end, the server removes its lock file and socket: a server
    // killed at once leaves them, and servers that start at the same
    // moment in other tests then race for that display number.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            ::usleep(10000);
        }
    }
    kill();
}

void XvfbServer::kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // What the killed server leaves behind, when it is still its own: the
    // lock file holds the server's process number.
    if (display_.size() > 1) {
        const std::string number = display_.substr(1);
        const std::string lock = "/tmp/.X" + number + "-lock";
        FILE* file = std::fopen(lock.c_str(), "r");
        long holder = -1;
        if (file != nullptr) {
            if (std::fscanf(file, "%ld", &holder) != 1) {
                holder = -1;
            }
            std::fclose(file);
        }
        if (holder == static_cast<long>(pid_)) {
            ::unlink(("/tmp/.X11-unix/X" + number).c_str());
            ::unlink(lock.c_str());
        }
    }
    pid_ = -1;
}

std::string in_child(int seconds, const std::function<std::string()>& step) {
    int out[2];
    if (pipe(out) != 0) {
        return "no pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        alarm(static_cast<unsigned>(seconds));
        const std::string text = step();
        ssize_t written = write(out[1], text.data(), text.size());
        (void)written;
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        return "did not end";
    }
    return text;
}

} // namespace testing_support

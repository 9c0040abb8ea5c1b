/*
 * Runs Xvfb as a child process for as long as the object lives. The constructor forks, and the
 * child writes its chosen display number into a pipe the parent reads. That number becomes
 * display_; on failure display_ stays empty, so running() is false, and failure_ gives the reason.
 * The destructor ends the child and waits for it.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace qm::test {

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& extra)
{
    int fds[2];
    if (pipe(fds) != 0) {
        failure_ = "pipe failed";
        return;
    }
    // The pipe's write end stays open across execvp, so its number can be handed over as an
    // argument.
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                  "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        // The server must not outlive a test that crashes, nor hold the test's output open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            close(devNull);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only if execvp failed. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // With the parent's copy closed, a child that dies produces end of file; otherwise the read
    // loop would sit out its whole timeout.
    close(fds[1]);
    if (pid_ < 0) {
        failure_ = "fork failed";
        close(fds[0]);
        return;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 20 seconds apply to each wait, not to the whole number.
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        failure_ = "Xvfb " + screen + " did not start (is the xvfb package installed?)";
        return;
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Collects the child's exit status, so no zombie process remains.
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace qm::test

// A program that listens on the command channel the way Quiltmark does, for the tests that need
// the listener in a process of its own: run as another user, stopped, or short of descriptors.
// Prints "listening" once it listens and each command's name as it arrives.
//
//   channel_listener <socket path> [--fill-descriptors | --plain]
//
// With --fill-descriptors it then takes every descriptor left ("full") and gives them back when a
// line arrives on standard input ("freed"). With --plain it is what another user could run: a
// bare socket anywhere, open to all, that prints each line it gets and answers "ok".
#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int listenPlainly(const char* path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path, 0777) != 0 ||
        ::listen(fd, 16) != 0) {
        std::printf("error %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) continue;
        char line[128] = {};
        const ssize_t n = ::recv(client, line, sizeof line - 1, 0);
        if (n > 0) {
            std::printf("got %s", line);
            std::fflush(stdout);
            (void)!::send(client, "ok\n", 3, MSG_NOSIGNAL);
        }
        ::close(client);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: channel_listener <socket path> [--fill-descriptors | --plain]\n");
        return 2;
    }
    if (argc > 2 && std::strcmp(argv[2], "--plain") == 0) return listenPlainly(argv[1]);
    QCoreApplication app(argc, argv);
    qm::InstanceServer server;
    if (!server.listen(QString::fromLocal8Bit(argv[1]))) {
        std::printf("error %s\n", qPrintable(server.errorString()));
        return 1;
    }
    server.setHandler([](qm::RemoteCommand c) -> std::optional<std::string> {
        std::printf("%s\n", std::string(qm::remoteCommandName(c)).c_str());
        std::fflush(stdout);
        return std::nullopt;
    });
    std::vector<int> held;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) input.setEnabled(false);
        for (int fd : held) ::close(fd);
        held.clear();
        std::printf("freed\n");
        std::fflush(stdout);
    });
    std::printf("listening\n");
    if (argc > 2 && std::strcmp(argv[2], "--fill-descriptors") == 0) {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
        std::printf("full\n");
    }
    std::fflush(stdout);
    return QCoreApplication::exec();
}

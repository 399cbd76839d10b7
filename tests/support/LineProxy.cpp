/*
 * Relays bytes between local clients and one server port on a single thread that polls the
 * listener, a wake pipe and both sockets of each connection. The connection list is local to that
 * thread, so other threads steer it only through the atomic flags and a byte written to the pipe.
 * Each turn of the loop handles a cut, then a new connection, then waiting bytes, then the pairs
 * with an ended side.
 */
#include "LineProxy.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives a connected socket that the caller must close, or -1 with nothing left open.
int ConnectTo(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

}  // namespace

// The port stays 0 in the address, so the system picks a free one and getsockname tells which.
// port_ is set and the thread started only after every step succeeded; otherwise Port() stays 0
// and the destructor closes what was opened.
LineProxy::LineProxy(int serverPort) : serverPort_(serverPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

LineProxy::~LineProxy()
{
    stop_ = true;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    // Joined before the descriptors are closed, as Run polls them until it ends.
    if (thread_.joinable()) thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void LineProxy::Cut()
{
    cut_ = true;
    (void)!::write(wake_[1], "x", 1);
    // The line's thread answers within a turn of its loop.
    while (cut_ && thread_.joinable()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LineProxy::Run()
{
    // Each connection: the program's end and the server's.
    std::vector<std::pair<int, int>> pairs;
    const auto closeAll = [&] {
        for (const auto& [a, b] : pairs) ::close(a), ::close(b);
        pairs.clear();
    };
    while (!stop_) {
        if (cut_.exchange(false)) closeAll();
        // Rebuilt each turn: entries 0 and 1 are fixed, and pair n takes entries 2 + 2n and 3 +
        // 2n.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // While stalled the pairs are not polled or read, so their bytes wait in the system's
        // socket buffers until Resume.
        if (!stalled_)
            for (const auto& [a, b] : pairs) fds.push_back({a, POLLIN, 0}), fds.push_back({b, POLLIN, 0});
        // Stall and Resume write nothing to the pipe, so the 20 ms limit bounds how long a change
        // goes unnoticed.
        if (::poll(fds.data(), fds.size(), 20) < 0 && errno != EINTR) break;
        if (fds[1].revents) {
            char drain[16];
            (void)!::read(wake_[0], drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? ConnectTo(serverPort_) : -1;
            if (server >= 0) pairs.emplace_back(client, server);
            else if (client >= 0) ::close(client);
        }
        if (stalled_ || fds.size() == 2) continue;
        std::vector<bool> closed(pairs.size(), false);
        for (size_t i = 2; i < fds.size(); ++i) {
            // Entries 4 and 5 both give 1, the second pair. One accepted in this turn has no entry
            // yet and is first polled in the next.
            const size_t pair = (i - 2) / 2;
            if (!fds[i].revents || closed[pair]) continue;
            const auto& [a, b] = pairs[pair];
            const int from = fds[i].fd, to = from == a ? b : a;
            char buffer[16384];
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            // One end closed: the line closes the other.
            closed[pair] = got <= 0;
            // send may take fewer bytes than offered, so the rest is offered again.
            for (ssize_t sent = 0; sent < got;) {
                // An end the program shut down itself must not end the tests' process.
                const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
        }
        // Backwards, so that erasing a pair leaves the lower indexes in step with closed.
        for (size_t i = pairs.size(); i-- > 0;)
            if (closed[i]) {
                ::close(pairs[i].first);
                ::close(pairs[i].second);
                pairs.erase(pairs.begin() + std::ptrdiff_t(i));
            }
    }
    closeAll();
}

#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A line between the program and a server on 127.0.0.1, as a county's long line is: it carries the
// bytes both ways until it is told to stall (it holds every byte, as a line that drops every packet
// does, the connections left open) or to cut (every connection through it closed at once, as a
// line that breaks). New connections go through it too; a stalled line lets them hang.
class LineProxy {
public:
    explicit LineProxy(int serverPort);
    ~LineProxy();
    LineProxy(const LineProxy&) = delete;
    LineProxy& operator=(const LineProxy&) = delete;

    // The port of 127.0.0.1 the program connects to; 0 when the line could not be laid.
    int Port() const { return port_; }
    void Stall() { stalled_ = true; }
    void Resume() { stalled_ = false; }
    // Closes every connection through the line, returning once it has; later ones go through again.
    void Cut();

private:
    void Run();

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stalled_{false}, cut_{false}, stop_{false};
    std::thread thread_;
};

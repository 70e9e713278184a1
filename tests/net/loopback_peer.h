#pragma once

#include <string>
#include <thread>

// A bare TCP peer on a free loopback port for what no proper server would do: it accepts one
// connection, reads what arrives until the blank line of a request header (or the client
// closes), sends `reply` and closes.
class LoopbackPeer {
  public:
    explicit LoopbackPeer(std::string reply);
    ~LoopbackPeer();

    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return port_; }

    // Waits until the connection has been served; the bytes the client sent.
    std::string received();

  private:
    void serve();

    std::string reply_;
    std::string received_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A loopback port on which nothing listens.
int closedLoopbackPort();

// A port that takes connections (the system completes them) and never says a word.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
};

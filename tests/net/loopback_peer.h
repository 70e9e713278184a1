#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

// A bare TCP peer on a free loopback port for what no proper server would do: it accepts one
// connection, reads what arrives until the blank line of a request header (or the client
// closes), sends `reply` and closes.
class LoopbackPeer {
  public:
    // The answer to the request of connection number n (from 0), given its header.
    using Answer = std::function<std::string(int n, const std::string& request)>;
    // Close after the reply, or keep the connection until the client closes it, as a
    // server asked to keep it alive does; or send the reply's body (after its blank line)
    // one byte every 50 ms, as a server that never quite stops does, then close.
    enum class AfterReply { Close, KeepOpen, Trickle };

    explicit LoopbackPeer(std::string reply, AfterReply after = AfterReply::Close);
    // Serves every connection, one after the other, until destroyed.
    explicit LoopbackPeer(Answer answer, AfterReply after = AfterReply::Close);
    ~LoopbackPeer();

    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return port_; }

    // The one-reply peer: waits until the connection has been served; the bytes the
    // client sent.
    std::string received();

  private:
    bool serveOne(int n);

    Answer answer_;
    AfterReply after_ = AfterReply::Close;
    std::string received_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A loopback port on which nothing listens.
int closedLoopbackPort();

// A listening port whose accept queue is full: nothing accepts, and further
// connects get no answer at all, as from a firewalled host.
class FullQueueListener {
  public:
    FullQueueListener();
    ~FullQueueListener();
    FullQueueListener(const FullQueueListener&) = delete;
    FullQueueListener& operator=(const FullQueueListener&) = delete;

    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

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

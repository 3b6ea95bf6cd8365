#pragma once
// A time-stamp authority for the tests: `openssl ts -reply` behind a small HTTP
// server on 127.0.0.1. It answers each POSTed RFC 3161 query with a reply signed
// by a certificate of the test authority, serves at most MaxRequests
// connections (then stops listening, so that a client is refused rather than
// left waiting), waits at most a few seconds for any one of them, and stops
// with the object.

#include <atomic>
#include <string>
#include <thread>

#include "test_pki.h"

namespace signing_test {

// A server on 127.0.0.1 that takes every connection and never answers: the
// system completes the connection from the listening socket's backlog, and
// nothing ever reads or writes on it. What a time-stamp authority that hangs
// looks like to its client.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int listener_ = -1;
    int port_ = 0;
};

class TimeStampServer {
public:
    static constexpr int MaxRequests = 1024;

    // Makes the authority's certificate and configuration in `pki`'s folder and
    // starts listening on a free loopback port.
    explicit TimeStampServer(TestPki& pki);
    ~TimeStampServer();
    TimeStampServer(const TimeStampServer&) = delete;
    TimeStampServer& operator=(const TimeStampServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int RequestsAnswered() const { return answered_; }

private:
    void Serve();
    void Answer(int connection);

    std::string folder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace signing_test

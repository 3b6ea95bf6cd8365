#include "time_stamp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>

#include "run_tool.h"

namespace signing_test {
namespace {

// Applies to each wait for more bytes, not to the request as a whole.
constexpr int WaitMilliseconds = 5000;    // for one connection's bytes
constexpr int PollMilliseconds = 100;     // between looks at the stop flag
// Tested before each read, so a request can pass it by less than one 4096-byte block.
constexpr std::size_t MaxRequestBytes = 64 * 1024;

// The file names must stay the same as those the constructor and TestPki write.
std::string Configuration(const std::string& folder) {
    return "[ tsa ]\ndefault_tsa = tsa_config\n[ tsa_config ]\n"
           "serial = " + folder + "/tsa.serial\n"
           "crypto_device = builtin\n"
           "signer_cert = " + folder + "/tsa.crt\n"
           "certs = " + folder + "/ca.crt\n"
           "signer_key = " + folder + "/tsa.key\n"
           "signer_digest = sha256\n"
           "default_policy = 1.2.3.4.1\n"
           "digests = sha1, sha256, sha384, sha512\n"
           "accuracy = secs:1\nordering = yes\ntsa_name = no\n"
           "ess_cert_id_chain = no\ness_cert_id_alg = sha256\n";
}

bool WaitReadable(int socket) {
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, WaitMilliseconds) == 1;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has gone
// away into an error return; otherwise SIGPIPE would end the test process.
void SendAll(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t count = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

// A socket listening on a free port of 127.0.0.1; `port` gets the port.
int ListenOnLoopback(int& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("time-stamp server: cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return listener;
}

}  // namespace

SilentServer::SilentServer() { listener_ = ListenOnLoopback(port_); }

SilentServer::~SilentServer() { close(listener_); }

TimeStampServer::TimeStampServer(TestPki& pki) : folder_(pki.PathOf("")) {
    folder_.pop_back();
    EVP_PKEY* const key = pki.NewKey();
    CertificateTerms terms;
    terms.commonName = "Vendra Test Time Stamps";
    terms.extendedKeyUsage = "timeStamping";
    terms.critical = true;
    pki.IssueCertificate("tsa", key, terms);
    pki.WriteKey("tsa", key);
    EVP_PKEY_free(key);
    pki.WriteText("tsa.serial", "01\n");
    pki.WriteText("tsa.cnf", Configuration(folder_));

    listener_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

TimeStampServer::~TimeStampServer() {
    // An idle thread notices within about 100 ms; one that is answering finishes that request
    // first.
    stopping_ = true;
    thread_.join();
}

void TimeStampServer::Serve() {
    for (int served = 0; served < MaxRequests && !stopping_;) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, PollMilliseconds) != 1) continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Counts accepted connections, including those that get no proper answer. After
        // MaxRequests of them the listener closes.
        ++served;
        Answer(connection);
        close(connection);
    }
    close(listener_);
}

// One HTTP request: headers, then a body of Content-Length bytes, the query.
void TimeStampServer::Answer(int connection) {
    std::string request;
    std::size_t bodyAt = std::string::npos, length = 0;
    char block[4096];
    while (request.size() < MaxRequestBytes && WaitReadable(connection)) {
        const ssize_t count = recv(connection, block, sizeof block, 0);
        if (count <= 0) break;
        request.append(block, static_cast<std::size_t>(count));
        if (bodyAt == std::string::npos && (bodyAt = request.find("\r\n\r\n")) != std::string::npos) {
            bodyAt += 4;
            for (std::size_t line = request.find("\r\n"); line < bodyAt; line = request.find("\r\n", line + 2))
                if (strncasecmp(request.c_str() + line + 2, "Content-Length:", 15) == 0)
                    length = std::stoul(request.substr(line + 17));
        }
        if (bodyAt != std::string::npos && request.size() >= bodyAt + length) break;
    }
    if (bodyAt == std::string::npos || request.size() < bodyAt + length) return;

    const std::string query = folder_ + "/query.tsq", reply = folder_ + "/reply.tsr";
    std::ofstream(query, std::ios::binary) << request.substr(bodyAt, length);
    std::remove(reply.c_str());
    const hzl::SignerResult result = RunTool(
        {"openssl", "ts", "-reply", "-config", folder_ + "/tsa.cnf", "-queryfile", query, "-out", reply});
    if (result.exitStatus != 0) {
        SendAll(connection, "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const std::string body = ReadFileText(reply);
    SendAll(connection, "HTTP/1.0 200 OK\r\nContent-Type: application/timestamp-reply\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    ++answered_;
}

}  // namespace signing_test

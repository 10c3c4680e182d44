// The built quendar-web over HTTP: HEAD answers, connections through a
// trusted proxy, the metrics listener, the door's refusals, a server out of
// descriptors, a request that comes while the server stops, and the stop on
// a hang-up.
#include "server_process.h"

namespace quendar::web {
namespace {

using namespace server_process;

// `requests` sent at once on a connection of their own; what came back
// until `enough` says so of it or the server closed the connection.
std::string exchange(unsigned short port, const std::string& requests,
                     const std::function<bool(const std::string&)>& enough) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket, asio::buffer(requests));
    std::string answers;
    char buffer[4096];
    boost::system::error_code ec;
    while (!enough(answers)) {
        const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        answers.append(buffer, n);
    }
    return answers;
}

// A plain HTTP request; the status line of the answer.
std::string statusOf(unsigned short port, const std::string& request) {
    const std::string answer =
        exchange(port, request, [](const std::string& got) { return got.find("\r\n") != std::string::npos; });
    return answer.substr(0, answer.find("\r\n"));
}

// Requests sent at once on one connection; everything that came back until
// the server closed it.
std::string answersOnOneConnection(unsigned short port, const std::string& requests) {
    return exchange(port, requests, [](const std::string&) { return false; });
}

// Answers to HEAD carry the length a GET would get and no body, so that on a
// kept connection the next answer is read as an answer.
TEST(ServerProcessTest, HeadAnswersOnAKeptConnectionCarryNoBody) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    // The page as built (its files, not its npm packages), where the user
    // the server runs as reaches it.
    TempFolder page;
    for (const auto& file : fs::directory_iterator(QUENDAR_WEB_PAGE_ROOT))
        if (file.is_regular_file()) fs::copy_file(file.path(), fs::path(page.path) / file.path().filename());
    ServerProcess server({"--web-root", page.path});
    ASSERT_NE(server.port, 0) << server.log();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    const std::string answers =
        answersOnOneConnection(server.port, "HEAD / HTTP/1.1\r\n" + host + "\r\n" + "HEAD /healthz HTTP/1.1\r\n" +
                                                host + "\r\n" + "HEAD /healthz HTTP/1.1\r\n" + host + "\r\n" +
                                                "GET /healthz HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    // Each answer's head, then the body its length announces where it was a GET.
    std::vector<std::string> heads;
    std::size_t at = 0;
    for (const bool head : {true, true, true, false}) {
        const auto end = answers.find("\r\n\r\n", at);
        ASSERT_NE(end, std::string::npos) << answers;
        heads.push_back(answers.substr(at, end + 4 - at));
        EXPECT_TRUE(heads.back().starts_with("HTTP/1.1 200 OK\r\n")) << answers;
        const auto length = heads.back().find("Content-Length: ");
        ASSERT_NE(length, std::string::npos) << heads.back();
        const std::size_t size = std::stoul(heads.back().substr(length + 16));
        EXPECT_GT(size, 0u) << heads.back();
        at = end + 4 + (head ? 0 : size);
    }
    EXPECT_EQ(answers.substr(at - 3), "ok\n") << answers;
    EXPECT_EQ(at, answers.size()) << answers;
}

// Behind a trusted proxy every connection comes from the proxy: each visitor
// it carries has its own share of connections, and one over its share is
// told so without the proxy being told the server is full.
TEST(ServerProcessTest, ConnectionsThroughATrustedProxyCountForTheirVisitors) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({"--trusted-proxy", "127.0.0.1", "--max-connections-per-client", "2"});
    ASSERT_NE(server.port, 0) << server.log();
    std::vector<std::unique_ptr<Page>> held;
    for (const char* visitor : {"198.51.100.1", "198.51.100.1", "198.51.100.2", "198.51.100.2", "198.51.100.3"}) {
        held.push_back(std::make_unique<Page>(server.port, "", visitor));
        EXPECT_NE(held.back()->readUntil("\"session\"").find("\"session\""), std::string::npos) << visitor;
    }
    EXPECT_FALSE(Page(server.port, "", "198.51.100.1").open) << "a visitor over its share";
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port) + "\r\n";
    EXPECT_EQ(
        statusOf(server.port, "GET /session HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.1\r\n" +
                                  "Origin: http://127.0.0.1:" + std::to_string(server.port) +
                                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"),
        "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(statusOf(server.port, "GET /healthz HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.1\r\n\r\n"),
              "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(statusOf(server.port, "GET /healthz HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.4\r\n\r\n"),
              "HTTP/1.1 200 OK");
    held.clear();
    EXPECT_TRUE(waitFor([&] {
        return statusOf(server.port, "GET /healthz HTTP/1.1\r\n" + host + "X-Forwarded-For: 198.51.100.1\r\n\r\n") ==
               "HTTP/1.1 200 OK";
    })) << "its sessions gone, the visitor's places are free";
    EXPECT_NE(server.log().find("refused client 198.51.100.1: connections"), std::string::npos) << server.log();
}

// The metrics listener answers only its own address and the loopback names,
// and its connections are its own: a public flood does not keep the scraper
// out, nor a flood of it the public.
TEST(ServerProcessTest, TheMetricsListenerAnswersItsOwnHostWithCapsOfItsOwn) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({"--metrics-listen", "127.0.0.1:0", "--max-connections-per-client", "3"});
    ASSERT_NE(server.port, 0) << server.log();
    std::string line;
    char c;
    while (::read(server.output.get(), &c, 1) == 1 && c != '\n') line += c;
    ASSERT_NE(line.find("metrics on http://127.0.0.1:"), std::string::npos) << line;
    const auto metricsPort = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
    const std::string own = "127.0.0.1:" + std::to_string(metricsPort);
    const std::string get = "GET /metrics HTTP/1.1\r\nHost: ";
    EXPECT_EQ(statusOf(metricsPort, get + own + "\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(metricsPort, get + "localhost:" + std::to_string(metricsPort) + "\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(metricsPort, get + "rebound.example:" + std::to_string(metricsPort) + "\r\n\r\n"),
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(statusOf(metricsPort, get + "127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n"),
              "HTTP/1.1 403 Forbidden")
        << "the public listener's name is not the metrics listener's";
    // The public share of this client taken up by idle connections.
    asio::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 3; ++i) {
        idle.emplace_back(io);
        idle.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port));
    }
    EXPECT_TRUE(waitFor([&] {
        return statusOf(server.port, "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").find("503") !=
               std::string::npos;
    })) << "the public share is taken";
    EXPECT_EQ(statusOf(metricsPort, get + own + "\r\n\r\n"), "HTTP/1.1 200 OK");
}

TEST(ServerProcessTest, TheDoorRefusesOtherHostsAndClientsOverTheirShare) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    ServerProcess server({"--max-sessions-per-client", "2", "--allowed-host", "quendar.example"});
    ASSERT_NE(server.port, 0) << server.log();
    const std::string port = std::to_string(server.port);
    EXPECT_EQ(statusOf(server.port, "GET / HTTP/1.1\r\nHost: rebound.example:" + port + "\r\n\r\n"),
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(
        statusOf(server.port, "GET /session HTTP/1.1\r\nHost: rebound.example:" + port +
                                  "\r\nOrigin: http://rebound.example:" + port +
                                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"),
        "HTTP/1.1 403 Forbidden");
    Page named(server.port, "quendar.example");
    EXPECT_NE(named.readUntil("\"session\"").find("\"session\""), std::string::npos) << "an allowed host";
    Page second(server.port);
    EXPECT_NE(second.readUntil("\"session\"").find("\"session\""), std::string::npos);
    Page third(server.port);
    EXPECT_EQ(third.readUntil("\"limited\""), "{\"type\":\"limited\"}");
    const std::string log = server.log();
    EXPECT_NE(log.find("refused client 127.0.0.1: host"), std::string::npos) << log;
    EXPECT_NE(log.find("refused client 127.0.0.1: limited"), std::string::npos) << log;
}

// A connection that sends `request` and is kept open; its answer's status
// line, or "" when none came within 10 s.
struct HeldRequest {
    FileDescriptor socket;
    std::string status;
    HeldRequest(unsigned short port, const std::string& request)
        : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const timeval wait{10, 0};
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return;
        if (::write(socket.get(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) return;
        std::string answer;
        char buffer[512];
        while (answer.find("\r\n") == std::string::npos) {
            const ssize_t n = ::read(socket.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        status = answer.substr(0, answer.find("\r\n"));
    }
};

TEST(ServerProcessTest, OutOfDescriptorsThePageHearsFullAndTheLogSaysWhich) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, which this test takes away";
#endif
    std::size_t atRest = 0;
    {
        ServerProcess probe({});
        ASSERT_NE(probe.port, 0) << probe.log();
        atRest = descriptorsOf(probe.pid).size();
    }
    // Room for the connection and a few sessions of two descriptors each.
    ServerProcess server({}, static_cast<rlim_t>(atRest + 7));
    ASSERT_NE(server.port, 0) << server.log();
    std::vector<std::unique_ptr<Page>> pages;
    bool full = false;
    for (int i = 0; i < 8 && !full; ++i) {
        pages.push_back(std::make_unique<Page>(server.port));
        const std::string said = pages.back()->readUntil(" end");
        full = said.find("{\"type\":\"full\"}") != std::string::npos;
        if (!full) {
            EXPECT_EQ(field(said, "fds"), "0,1,2") << said;
        }
    }
    EXPECT_TRUE(full) << server.log();
    EXPECT_NE(server.log().find("limit met: descriptors (RLIMIT_NOFILE)"), std::string::npos) << server.log();
    // A session holds two descriptors (its socket and its terminal); the
    // refused start holds none once refused. One that ends gives its room
    // to the next, which would not have had it otherwise.
    const std::size_t live = pages.size() - 1;
    ASSERT_GE(live, 1u);
    pages.front()->reset();
    ASSERT_TRUE(waitFor([&] { return descriptorsOf(server.pid).size() <= atRest + 2 * (live - 1); }))
        << descriptorsOf(server.pid).size() << " descriptors, " << atRest << " at rest";
    Page after(server.port);
    EXPECT_EQ(field(after.readUntil(" end"), "fds"), "0,1,2") << after.received;

    // Connections held open until not even one can be accepted: the next
    // is told to come back later at once, not left waiting unanswered.
    const std::string ask = "GET /no-such-page HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n";
    std::vector<std::unique_ptr<HeldRequest>> held;
    std::string last;
    for (int i = 0; i < 8 && last != "HTTP/1.1 503 Service Unavailable"; ++i) {
        held.push_back(std::make_unique<HeldRequest>(server.port, ask));
        last = held.back()->status;
        if (last != "HTTP/1.1 503 Service Unavailable") {
            EXPECT_EQ(last, "HTTP/1.1 404 Not Found");
        }
    }
    EXPECT_EQ(last, "HTTP/1.1 503 Service Unavailable");
}

TEST(ServerProcessTest, ARequestThatComesWhileTheServerStopsIsAnswered) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    // A program that outstays its hang-up for two seconds keeps the server
    // stopping, its listener closed, for that long.
    TempFolder bin;
    const std::string program = bin.path + "/lingering";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\ntrap '' HUP\necho ready\nwhile read line; do :; done\nsleep 2\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ServerProcess server({"--program", program});
    ASSERT_NE(server.port, 0) << server.log();
    Page page(server.port);
    ASSERT_NE(page.readUntil("ready").find("ready"), std::string::npos) << page.received << server.log();
    const std::string ask = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n";
    // A connection taken in before the stop, kept open.
    HeldRequest early(server.port, ask);
    ASSERT_EQ(early.status, "HTTP/1.1 200 OK");
    ASSERT_EQ(::kill(server.pid, SIGINT), 0);
    EXPECT_NE(page.readUntil("\"server\"").find("\"reason\":\"server\""), std::string::npos) << page.received;
    // Its next request, while the program is still there.
    const std::string again =
        "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::write(early.socket.get(), again.data(), again.size()), static_cast<ssize_t>(again.size()));
    std::string answers;
    char buffer[512];
    for (ssize_t n; (n = ::read(early.socket.get(), buffer, sizeof buffer)) > 0;) answers.append(buffer, n);
    EXPECT_NE(answers.find("HTTP/1.1 503 Service Unavailable"), std::string::npos) << answers;
    EXPECT_EQ(server.stop(), 0) << server.log();
    EXPECT_NE(server.log().find("quendar-web: stopped"), std::string::npos) << server.log();
}

TEST(ServerProcessTest, AHangUpStopsTheServerButNotUnderNohup) {
    if (const auto why = missingSessionUser(); !why.empty()) GTEST_SKIP() << why;
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "started with SIGHUP ignored" : "started as usual");
        TempFolder work;  // as /tmp is: the server, once its user, removes its own folder
        ASSERT_EQ(::chmod(work.path.c_str(), 01777), 0);
        ServerProcess server({"--work", work.path}, 0, ignored);
        ASSERT_NE(server.port, 0) << server.log();
        Page page(server.port);
        ASSERT_NE(page.readUntil("fds=").find("fds="), std::string::npos) << page.received << server.log();
        ASSERT_EQ(::kill(server.pid, SIGHUP), 0);
        if (!ignored) {
            // Its session ended with the word the page shows, its folders gone.
            EXPECT_NE(page.readUntil("\"server\"").find("\"reason\":\"server\""), std::string::npos) << page.received;
            int raw = 0;
            ASSERT_EQ(::waitpid(server.pid, &raw, 0), server.pid);
            server.pid = -1;
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << server.log();
            EXPECT_NE(server.log().find("quendar-web: stopped"), std::string::npos) << server.log();
            for (const auto& left : fs::recursive_directory_iterator(work.path))
                ADD_FAILURE() << "left behind: " << left.path();
            continue;
        }
        // The hang-up is not heard: the session goes on and another starts.
        Page next(server.port);
        EXPECT_NE(next.readUntil("fds=").find("fds="), std::string::npos) << next.received << server.log();
        EXPECT_TRUE(page.open);
        page.reset();
        next.reset();
        EXPECT_EQ(server.stop(), 0) << server.log();
    }
}

}  // namespace
}  // namespace quendar::web

#pragma once

#include "support/FileContents.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tracetest {

// A name server of the test's own on 127.0.0.1:53 that this namespace's resolver asks for
// every name while the object lives (the hosts file left out): it names each address it is
// asked about nameOf(address), but only after the given delay, and refuses any other question
// at once. It answers from the event loop. The resolver's files are put back at the end.
class LateResolver {
public:
    explicit LateResolver(int delayMs) : delayMs_(delayMs)
    {
        // Only a namespace's own resolver files may be rewritten, never the machine's.
        if (!std::getenv("PELVAXON_NETNS")) {
            std::fprintf(stderr, "LateResolver: not inside scripts/with-netns\n");
            std::abort();
        }
        // The resolver waits for an answer well beyond the delay.
        testsupport::writeFile(resolvConf, "nameserver 127.0.0.1\noptions timeout:" + std::to_string(delayMs / 1000 + 4)
                                               + " attempts:1\n");
        testsupport::writeFile(nsswitchConf, "hosts: dns\n");
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return;
        readable_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
        QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { TakeQuestions(); });
    }
    ~LateResolver()
    {
        readable_.reset();
        if (socket_ >= 0)
            ::close(socket_);
        testsupport::writeFile(resolvConf, resolvText_);
        testsupport::writeFile(nsswitchConf, nsswitchText_);
    }
    LateResolver(const LateResolver&) = delete;
    LateResolver& operator=(const LateResolver&) = delete;

    // Whether it listens.
    bool ready() const { return readable_ != nullptr; }
    // The address lookups asked, and those answered.
    int questions() const { return questions_; }
    int answered() const { return answered_; }

    // "10.9.0.1" is named "hop-10-9-0-1.pvx.test".
    static std::string nameOf(std::string address)
    {
        for (char& c : address)
            c = c == '.' ? '-' : c;
        return "hop-" + address + ".pvx.test";
    }

private:
    static constexpr const char* resolvConf = "/etc/resolv.conf";
    static constexpr const char* nsswitchConf = "/etc/nsswitch.conf";
    static constexpr int addressQuestion = 12; // PTR

    void TakeQuestions()
    {
        for (;;) {
            std::string query(512, '\0');
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length =
                ::recvfrom(socket_, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 0)
                return;
            query.resize(static_cast<std::size_t>(length));
            std::string name;
            const std::size_t end = QuestionEnd(query, name);
            if (end == 0)
                continue;
            const int type =
                static_cast<unsigned char>(query[end - 4]) << 8 | static_cast<unsigned char>(query[end - 3]);
            const std::string address = AddressOf(name);
            if (type != addressQuestion || address.empty()) {
                Send(Reply(query, end, 3, ""), from);
                continue;
            }
            ++questions_;
            QTimer::singleShot(delayMs_, Qt::PreciseTimer, &alive_,
                               [this, reply = Reply(query, end, 0, nameOf(address)), from] {
                                   Send(reply, from);
                                   ++answered_;
                               });
        }
    }

    // Where the query's one question ends (0 when it is malformed), its name in dotted form.
    static std::size_t QuestionEnd(const std::string& query, std::string& name)
    {
        std::size_t at = 12;
        while (at < query.size() && query[at] != 0) {
            const auto label = static_cast<unsigned char>(query[at]);
            if (label > 63 || at + 1 + label >= query.size())
                return 0;
            if (!name.empty())
                name += '.';
            name.append(query, at + 1, label);
            at += 1 + label;
        }
        return at + 5 <= query.size() ? at + 5 : 0;
    }

    // "1.0.9.10.in-addr.arpa" asks about 10.9.0.1; empty for any other name.
    static std::string AddressOf(const std::string& name)
    {
        const std::string suffix = ".in-addr.arpa";
        if (!name.ends_with(suffix))
            return {};
        std::string address;
        std::string rest = name.substr(0, name.size() - suffix.size());
        for (std::size_t dot; (dot = rest.rfind('.')) != std::string::npos; rest.erase(dot))
            address += rest.substr(dot + 1) + ".";
        return address + rest;
    }

    // The answer to the query's question: the name given, or none with the code given.
    static std::string Reply(const std::string& query, std::size_t questionEnd, int code, const std::string& name)
    {
        std::string reply = query.substr(0, 2) + "\x81" + static_cast<char>(0x80 | code) + std::string("\0\1\0", 3)
                            + (name.empty() ? '\0' : '\1') + std::string(4, '\0') + query.substr(12, questionEnd - 12);
        if (name.empty())
            return reply;
        std::string data;
        for (std::size_t start = 0; start <= name.size();) {
            const std::size_t dot = std::min(name.find('.', start), name.size());
            data += static_cast<char>(dot - start) + name.substr(start, dot - start);
            start = dot + 1;
        }
        data += '\0';
        // The name of the question, by pointer; PTR, IN, no time to live.
        return reply + std::string("\xC0\x0C\0\x0C\0\1\0\0\0\0\0", 11) + static_cast<char>(data.size()) + data;
    }

    void Send(const std::string& reply, const sockaddr_in& to) const
    {
        ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int delayMs_;
    std::string resolvText_ = testsupport::readFile(resolvConf);
    std::string nsswitchText_ = testsupport::readFile(nsswitchConf);
    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> readable_;
    // Answers still waiting in the loop end with the object.
    QObject alive_;
    int questions_ = 0;
    int answered_ = 0;
};

} // namespace tracetest

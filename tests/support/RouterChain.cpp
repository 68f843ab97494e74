/*
 * Builds a chain of network namespaces linked by veth pairs: the test's own namespace, `routers`
 * forwarding routers, then a target, with link k on 10.23.k.0/24, .1 on its near side and .2 on
 * its far side. Helpers run commands inside a node, set MTUs, add nftables rules, forge echo
 * replies and parse traceroute and ping output. Every command goes through runProgram; run keeps
 * the first failing command in failure_ and makes later calls no-ops, so a chain that did not
 * build says why. Named namespaces live on a private tmpfs at /run/netns, and the destructor
 * deletes each one it made.
 */
#include "support/RouterChain.h"

#include "support/ProgramRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace netnstest {

namespace {

const char* const namespaceDirectory = "/run/netns";

std::string subnet(int link)
{
    // Link k joins node k-1 and node k; subnet(3) is "10.23.3.".
    return "10.23." + std::to_string(link) + ".";
}

// Named namespaces live as files under /run/netns: a tmpfs of the test's own mount namespace
// keeps them from the machine and from other tests running at the same time.
bool privateNamespaceDirectory()
{
    // Static, so the tmpfs is mounted once per process; a failing mkdir is ignored because the
    // directory may already exist.
    static const bool mounted = [] {
        ::mkdir(namespaceDirectory, 0755);
        return ::mount("pelvaxon-netns", namespaceDirectory, "tmpfs", 0, nullptr) == 0;
    }();
    return mounted;
}

} // namespace

RouterChain::RouterChain(int routers) : routers_(routers)
{
    // Gives each chain in the process its own namespace names, e.g. "chain2-r1" for the second;
    // link names such as chain1a carry no prefix and repeat across chains.
    static int chains = 0;
    prefix_ = "chain" + std::to_string(++chains) + "-";
    if (!std::getenv("PELVAXON_NETNS"))
        failure_ = "not inside a test network namespace";
    else if (!privateNamespaceDirectory())
        failure_ = "cannot mount a private /run/netns";
    else
        build();
}

RouterChain::~RouterChain()
{
    // A deleted namespace takes its links down later, in the background: the next chain's
    // first link, of the same name, must not find this one still here.
    if (!made_.empty())
        testsupport::runProgram({"ip", "link", "delete", "chain1a"});
    for (const std::string& name : made_)
        testsupport::runProgram({"ip", "netns", "delete", name});
}

std::string RouterChain::local() const
{
    // The near end of link 1, in the test's own namespace: 10.23.1.1.
    return subnet(1) + "1";
}

// The far end of link i, inside router i: router(2) is 10.23.2.2.
std::string RouterChain::router(int i) const
{
    return subnet(i) + "2";
}

std::string RouterChain::target() const
{
    // With 3 routers the target is the far end of link 4: 10.23.4.2.
    return subnet(routers_ + 1) + "2";
}

std::string RouterChain::node(int i) const
{
    // Indices 1 to routers_ name routers and any higher index names the target; index 0, the
    // test's own namespace, is never passed here.
    return i > routers_ ? prefix_ + "target" : prefix_ + "r" + std::to_string(i);
}

bool RouterChain::run(const std::vector<std::string>& command)
{
    if (!failure_.empty())
        return false;
    if (testsupport::runProgram(command) == 0)
        return true;
    for (const std::string& word : command)
        failure_ += (failure_.empty() ? "" : " ") + word;
    failure_ += " failed";
    return false;
}

// Unlike run, exec leaves failure_ alone, so later adjustments do not spoil the chain's build
// status; i of 0 runs in the test's own namespace.
bool RouterChain::exec(int i, const std::vector<std::string>& command) const
{
    std::vector<std::string> words;
    if (i > 0)
        words = {"ip", "netns", "exec", node(i)};
    words.insert(words.end(), command.begin(), command.end());
    return testsupport::runProgram(words) == 0;
}

bool RouterChain::sysctl(int i, const std::string& key, const std::string& value) const
{
    return exec(i, {"sysctl", "-qw", key + "=" + value});
}

bool RouterChain::setLinkMtu(int k, int mtu) const
{
    const std::string value = std::to_string(mtu);
    // Link k's near end lives in node k-1 and its far end in node k, so each end is set from its
    // own namespace.
    return exec(k - 1, {"ip", "link", "set", "chain" + std::to_string(k) + "a", "mtu", value})
           && exec(k, {"ip", "link", "set", "chain" + std::to_string(k) + "b", "mtu", value});
}

bool RouterChain::silenceTimeExceeded(int i, bool silent) const
{
    // Deleting the table removes its chain and rule together.
    if (!silent)
        return exec(i, {"nft", "delete", "table", "ip", "silence"});
    // The output hook catches only packets router i sends itself, so its own time-exceeded errors
    // are dropped while packets it forwards pass.
    return exec(i, {"nft", "add", "table", "ip", "silence"})
           && exec(i, {"nft", "add", "chain", "ip", "silence", "out", "{ type filter hook output priority 0 ; }"})
           && exec(i, {"nft", "add", "rule", "ip", "silence", "out", "icmp", "type", "time-exceeded", "drop"});
}

bool RouterChain::countEchoRequests(int i) const
{
    // Prerouting counts requests from local() as they arrive at router i, whether they are
    // forwarded on or addressed to it.
    return exec(i, {"nft", "add", "table", "ip", "echoes"})
           && exec(i, {"nft", "add", "chain", "ip", "echoes", "seen", "{ type filter hook prerouting priority 0 ; }"})
           && exec(i, {"nft", "add", "rule", "ip", "echoes", "seen", "ip", "saddr", local(), "icmp", "type",
                       "echo-request", "counter"});
}

int RouterChain::echoRequestsCounted(int i) const
{
    std::string listing;
    if (testsupport::runProgram({"ip", "netns", "exec", node(i), "nft", "list", "chain", "ip", "echoes", "seen"},
                                &listing)
        != 0)
        return -1;
    // "... icmp type echo-request counter packets 3 bytes 252"
    const std::size_t at = listing.find("counter packets ");
    // 16 is the length of "counter packets "; atoi then reads the count, 3 in the example.
    return at == std::string::npos ? -1 : std::atoi(listing.c_str() + at + 16);
}

ForgedEchoReplies::ForgedEchoReplies(const RouterChain& chain, int i, const std::string& from)
{
    // Taps router i's link towards this namespace and answers from a raw socket of its own.
    static const char* const forger = R"(
import socket, struct, sys
device, requester, forged = sys.argv[1:4]
tap = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
tap.bind((device, 0x0800))
out = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
def checksum(data):
    data += b"\0" * (len(data) % 2)
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF
print("ready", flush=True)
while True:
    packet, address = tap.recvfrom(65535)
    header = (packet[0] & 15) * 4
    ours = address[2] == socket.PACKET_HOST and packet[9] == 1 and packet[12:16] == socket.inet_aton(requester)
    if not ours or len(packet) < header + 8 or packet[header] != 8:
        continue
    request = packet[header:struct.unpack("!H", packet[2:4])[0]]
    reply = b"\0\0\0\0" + request[4:]
    reply = reply[:2] + struct.pack("!H", checksum(reply)) + reply[4:]
    out.sendto(struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(reply), 0, 0, 64, 1, 0, socket.inet_aton(forged),
                           packet[12:16]) + reply, (requester, 0))
)";
    const std::string link = "chain" + std::to_string(i) + "b";
    // The script taps chain{i}b, router i's end of the link back towards the test namespace, and
    // sends replies claiming to come from `from`.
    process_ = testsupport::startProgram(
        {"ip", "netns", "exec", chain.node(i), "python3", "-c", forger, link, chain.local(), from}, &output_);
    if (process_ < 0)
        return;
    // A loaded machine may take seconds to start an interpreter.
    char ready[6] = {};
    pollfd readable{output_, POLLIN, 0};
    // The script prints "ready" only after its sockets are bound, so waiting for those 5 bytes
    // means no request goes unseen; ready[6] is zeroed so the string ends after them.
    running_ = ::poll(&readable, 1, 20000) == 1 && ::read(output_, ready, 5) == 5 && std::string(ready) == "ready";
}

ForgedEchoReplies::~ForgedEchoReplies()
{
    if (process_ < 0)
        return;
    ::kill(process_, SIGKILL);
    ::waitpid(process_, nullptr, 0);
    ::close(output_);
}

bool RouterChain::build()
{
    const int nodes = routers_ + 2;
    for (int i = 1; i < nodes; ++i) {
        if (!run({"ip", "netns", "add", node(i)}))
            return false;
        // Each namespace is recorded as soon as it exists, so the destructor removes it even after
        // a partial build.
        made_.push_back(node(i));
        run({"ip", "-n", node(i), "link", "set", "lo", "up"});
    }
    // Puts "-n node" right after "ip", so the ip command acts inside node i; for i of 0 the
    // command runs unchanged.
    auto in = [this](int i, std::vector<std::string> command) {
        if (i > 0)
            command.insert(command.begin() + 1, {"-n", node(i)});
        return command;
    };
    for (int k = 1; k < nodes; ++k) {
        const std::string near = "chain" + std::to_string(k) + "a";
        const std::string far = "chain" + std::to_string(k) + "b";
        // The veth is made in node k-1 and its far end is moved into node k.
        run(in(k - 1, {"ip", "link", "add", near, "type", "veth", "peer", "name", far, "netns", node(k)}));
        run(in(k - 1, {"ip", "addr", "add", subnet(k) + "1/24", "dev", near}));
        run(in(k - 1, {"ip", "link", "set", near, "up"}));
        run(in(k, {"ip", "addr", "add", subnet(k) + "2/24", "dev", far}));
        run(in(k, {"ip", "link", "set", far, "up"}));
    }
    run({"ip", "route", "add", "10.23.0.0/16", "via", subnet(1) + "2"});
    run(in(nodes - 1, {"ip", "route", "add", "10.23.0.0/16", "via", subnet(nodes - 1) + "1"}));
    for (int i = 1; i <= routers_; ++i) {
        // Anything not behind a router lies further down the chain.
        for (int k = 1; k < i; ++k)
            run(in(i, {"ip", "route", "add", subnet(k) + "0/24", "via", subnet(i) + "1"}));
        run(in(i, {"ip", "route", "add", "default", "via", subnet(i + 1) + "2"}));
        // A rate limit of 0 lets routers answer every probe at once; only the first failure is
        // kept.
        if (failure_.empty() && !(sysctl(i, "net.ipv4.ip_forward", "1") && sysctl(i, "net.ipv4.icmp_ratelimit", "0")))
            failure_ = "cannot make " + node(i) + " a router";
    }
    return failure_.empty();
}

std::vector<TracerouteHop> traceroute(const std::string& target, int hops, int waitSeconds)
{
    std::string output;
    // Each hop may take waitSeconds plus a second, with 5 s to spare: waiting 1 s over 5 hops
    // gives 15000 ms.
    testsupport::runProgram(
        {"traceroute", "-I", "-n", "-q", "1", "-w", std::to_string(waitSeconds), "-m", std::to_string(hops), target},
        &output, (waitSeconds + 1) * hops * 1000 + 5000);
    // Lines "N  address  time ms", "N  address  time ms !H", or "N  *" for a hop that stayed silent.
    std::vector<TracerouteHop> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number;
        TracerouteHop hop;
        // Lines whose first word is not a number, such as the "traceroute to" header, are skipped.
        if (!(words >> number >> hop.address) || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        for (std::string word; words >> word;)
            if (word.starts_with('!'))
                hop.mark = word;
        found.push_back(hop);
    }
    return found;
}

std::vector<std::string> tracerouteHops(const std::string& target, int hops)
{
    std::vector<std::string> addresses;
    for (const TracerouteHop& hop : traceroute(target, hops))
        addresses.push_back(hop.address);
    return addresses;
}

std::string pingTimeExceededFrom(const std::string& target, int ttl)
{
    std::string output;
    testsupport::runProgram({"ping", "-n", "-c", "1", "-W", "2", "-t", std::to_string(ttl), target}, &output, 10000);
    // "From 10.23.1.2 icmp_seq=1 Time to live exceeded"
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string from;
        std::string address;
        if (words >> from >> address && from == "From" && line.find("Time to live exceeded") != std::string::npos)
            return address;
    }
    // Empty when no time-exceeded reply arrived within the 2 s wait.
    return {};
}

} // namespace netnstest

#pragma once

#include "net/Icmp.h"
#include "platform/win/WinSock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

// The ping component: a TICMP with its settings as properties and its events forwarded, plus
// a host-name lookup, an address's name lookup and an echo that never block, their results
// arriving later from the message loop.
class TPing {
public:
    using TPingDisplay = std::function<void(TPing* Sender, TICMP* Icmp, const std::string& Msg)>;
    using TPingRequest = std::function<void(TPing* Sender, TICMP* Icmp)>;
    using TPingReply = std::function<void(TPing* Sender, TICMP* Icmp, std::int32_t Status)>;
    using TDnsLookupDone = std::function<void(TPing* Sender, std::uint16_t Error)>;

    // Never fails for want of permission to ping: that shows at each echo (General failure).
    TPing();
    // A pending lookup is cancelled (OnDnsLookupDone with 10004), a pending reverse one silently.
    virtual ~TPing();
    TPing(const TPing&) = delete;
    TPing& operator=(const TPing&) = delete;

    std::string Address() const;
    void SetAddress(const std::string& Value);
    std::int32_t Size() const { return Setting(&TICMP::Size); }
    void SetSize(std::int32_t Value) { SetSetting(&TICMP::Size, Value); }
    std::int32_t Timeout() const { return Setting(&TICMP::Timeout); }
    void SetTimeout(std::int32_t Value) { SetSetting(&TICMP::Timeout, Value); }
    std::int32_t TTL() const { return Setting(&TICMP::TTL); }
    void SetTTL(std::int32_t Value) { SetSetting(&TICMP::TTL, Value); }
    std::int32_t Getflags() const { return Setting(&TICMP::Flags); }
    void Setflags(std::int32_t Value) { SetSetting(&TICMP::Flags, Value); }

    // The record of the last echo; zeros without a TICMP.
    virtual platform::IcmpEchoReply Reply() const;
    // The status of the last echo (or the lookup error before it); -1 without a TICMP.
    std::int32_t ErrorCode() const;
    virtual std::string ErrorString() const;
    // Whether echoes can be sent at all; without permission each fails with General failure.
    virtual bool EchoPermitted() const;
    // The name the last echo resolved.
    std::string HostName() const;
    // The dotted address the last DnsLookup found.
    const std::string& HostIP() const { return dnsResult_; }
    // The name the last ReverseDnsLookup found; empty when it found none.
    const std::string& ReverseDnsResult() const { return reverseDnsResult_; }
    // The dotted address the last echo went to; it may differ from HostIP.
    std::string GetHostIP() const;
    platform::IcmpHandle ICMPHandle() const;

    TPingDisplay OnDisplay;
    TPingRequest OnEchoRequest;
    TPingReply OnEchoReply;
    TDnsLookupDone OnDnsLookupDone;
    TDnsLookupDone OnReverseDnsLookupDone;

    // One echo to Address, blocking up to Timeout; the number of answers (0 or 1).
    virtual std::int32_t Ping();
    // One echo to Address without waiting: OnEchoReply follows from the message loop with the
    // number of answers, also when nothing could be sent. An echo still awaited is given up.
    virtual void PingASync();
    // Gives up the echo PingASync sent: no OnEchoReply comes for it, and its answer, should it
    // still arrive, is never taken for a later echo's. Nothing when none is awaited.
    virtual void CancelPing();
    // Cancels a pending lookup silently. A dotted address completes before the call returns;
    // a name completes later with OnDnsLookupDone.
    virtual void DnsLookup(const std::string& HostName);
    // Ends a pending lookup with OnDnsLookupDone (10004); nothing when none is pending.
    void CancelDnsLookup();
    // The name of a dotted address without waiting: OnReverseDnsLookupDone follows from the
    // message loop, with 0 when a name was found. A reverse lookup still pending is given up.
    void ReverseDnsLookup(const std::string& Address);
    // Gives up the pending reverse lookup: no OnReverseDnsLookupDone comes for it. Nothing
    // when none is pending.
    void CancelReverseDnsLookup();

private:
    static constexpr platform::UINT WM_ASYNCGETHOSTBYNAME = platform::WM_USER + 2;
    // An echo of PingASync that ended before it was sent, told from the loop.
    static constexpr platform::UINT WM_ECHONOTSENT = platform::WM_USER + 3;
    static constexpr platform::UINT WM_ASYNCGETHOSTBYADDR = platform::WM_USER + 4;

    // The TICMP's setting, 0 without one; a change without one goes nowhere.
    std::int32_t Setting(std::int32_t TICMP::*Field) const;
    void SetSetting(std::int32_t TICMP::*Field, std::int32_t Value);
    void WndProc(platform::UINT Msg, platform::WPARAM WParam, platform::LPARAM LParam);
    void WMAsyncGetHostByName(platform::WPARAM WParam, platform::LPARAM LParam);
    void WMAsyncGetHostByAddr(platform::WPARAM WParam, platform::LPARAM LParam);
    void TriggerDnsLookupDone(std::uint16_t Error);
    // Watches the TICMP's socket and its time-out for the echo just sent.
    void AwaitEcho();
    // Reads what came; tells OnEchoReply once the echo has ended.
    void TakeEchoReply(bool timeUp);
    void StopAwaitingEcho();

    std::unique_ptr<TICMP> icmp_;
    platform::HWND window_ = 0;
    platform::HANDLE dnsLookupHandle_ = 0;
    std::string dnsResult_;
    platform::HANDLE reverseLookupHandle_ = 0;
    std::string reverseDnsResult_;
    // The echo PingASync sent, while it is awaited; the number tells a stale notice from it.
    bool echoAwaited_ = false;
    std::uint64_t echoNumber_ = 0;
    std::unique_ptr<QSocketNotifier> echoReadable_;
    std::unique_ptr<QTimer> echoTimeUp_;
};

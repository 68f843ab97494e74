/*
 * Implements TPing by wrapping one owned TICMP. Its properties read and write through the TICMP,
 * falling back to zero, empty or -1 when there is none, and its display, request and reply events
 * are re-raised with the TPing as sender. Work that must not block ends as messages on a hidden
 * window, which WndProc dispatches. A name lookup and a reverse lookup each keep one pending
 * handle that a completion must match, so a forgotten lookup's late message is dropped. PingASync
 * numbers each echo, and AwaitEcho watches the echo socket and a single-shot timer, both leading
 * to TakeEchoReply.
 */
#include "net/Ping.h"

#include "net/WSocketLoader.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace platform;

namespace {

// Gives up a lookup: its completion, should it still come, is nobody's.
void ForgetLookup(HANDLE& pending)
{
    if (pending == 0)
        return;
    // The cancel's own result is ignored; clearing the handle is what makes EndOfLookup drop a
    // completion that still arrives.
    WSocket_WSACancelAsyncRequest(pending);
    pending = 0;
}

struct LookupEnd {
    std::uint16_t error;
    std::optional<HostEntry> entry;
};

// How the pending lookup a message tells of ended; nothing when the message is about another.
std::optional<LookupEnd> EndOfLookup(HANDLE& pending, WPARAM WParam, LPARAM LParam)
{
    // WParam carries the handle of the finished task; comparing it with pending tells the current
    // lookup from a forgotten one, and zero never matches.
    const auto task = static_cast<HANDLE>(WParam);
    if (task == 0 || task != pending)
        return std::nullopt;
    // Cleared before the result is taken, so a cancel afterwards finds nothing pending.
    pending = 0;
    return LookupEnd{static_cast<std::uint16_t>(WSAGETASYNCERROR(LParam)), takeLookupResult(task)};
}

} // namespace

// Each forwarding lambda captures this; they live in icmp_, which is destroyed with the TPing.
TPing::TPing() : icmp_(std::make_unique<TICMP>())
{
    icmp_->OnDisplay = [this](TICMP* Icmp, const std::string& Msg) {
        if (OnDisplay)
            OnDisplay(this, Icmp, Msg);
    };
    icmp_->OnEchoRequest = [this](TICMP* Icmp) {
        if (OnEchoRequest)
            OnEchoRequest(this, Icmp);
    };
    icmp_->OnEchoReply = [this](TICMP* Icmp, std::int32_t Status) {
        if (OnEchoReply)
            OnEchoReply(this, Icmp, Status);
    };
    // The only path by which lookup completions and WM_ECHONOTSENT reach this object.
    window_ = AllocateHWnd([this](UINT Msg, WPARAM WParam, LPARAM LParam) { WndProc(Msg, WParam, LParam); });
}

TPing::~TPing()
{
    // Echo and reverse lookup are dropped quietly; only the name lookup's cancel raises an event.
    // The window is freed last, after the pending requests it would be told of are gone.
    StopAwaitingEcho();
    CancelReverseDnsLookup();
    // The handler of the cancelled lookup must not throw out of a destructor.
    try {
        CancelDnsLookup();
    } catch (...) {
    }
    DeallocateHWnd(window_);
}

std::string TPing::Address() const
{
    return icmp_ ? icmp_->Address() : std::string();
}

void TPing::SetAddress(const std::string& Value)
{
    if (icmp_)
        icmp_->SetAddress(Value);
}

std::int32_t TPing::Setting(std::int32_t TICMP::*Field) const
{
    // Field picks the int32 setting to read, e.g. &TICMP::Timeout.
    return icmp_ ? (*icmp_).*Field : 0;
}

void TPing::SetSetting(std::int32_t TICMP::*Field, std::int32_t Value)
{
    if (icmp_)
        (*icmp_).*Field = Value;
}

IcmpEchoReply TPing::Reply() const
{
    return icmp_ ? icmp_->Reply() : IcmpEchoReply{};
}

std::int32_t TPing::ErrorCode() const
{
    return icmp_ ? icmp_->LastError() : -1;
}

std::string TPing::ErrorString() const
{
    return icmp_ ? icmp_->GetErrorString() : std::string();
}

bool TPing::EchoPermitted() const
{
    return IcmpEchoPermitted();
}

std::string TPing::HostName() const
{
    return icmp_ ? icmp_->HostName() : std::string();
}

std::string TPing::GetHostIP() const
{
    return icmp_ ? icmp_->HostIP() : std::string();
}

IcmpHandle TPing::ICMPHandle() const
{
    return icmp_ ? icmp_->Handle() : INVALID_ICMP_HANDLE;
}

std::int32_t TPing::Ping()
{
    CancelPing();
    return icmp_ ? icmp_->Ping() : 0;
}

void TPing::PingASync()
{
    CancelPing();
    // echoNumber_ grows with each call: a WM_ECHONOTSENT posted for echo 5 is ignored once echo 6
    // has begun, because WndProc compares WParam with the current number.
    echoAwaited_ = true;
    ++echoNumber_;
    if (icmp_ && icmp_->StartPing())
        AwaitEcho();
    else
        PostMessage(window_, WM_ECHONOTSENT, echoNumber_, 0);
}

void TPing::AwaitEcho()
{
    const int descriptor = icmp_->EchoDescriptor();
    // The notifier is rebuilt only when the TICMP's descriptor changed; otherwise the existing one
    // is enabled again.
    if (!echoReadable_ || echoReadable_->socket() != descriptor) {
        echoReadable_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(echoReadable_.get(), &QSocketNotifier::activated, [this] { TakeEchoReply(false); });
    }
    echoReadable_->setEnabled(true);
    if (!echoTimeUp_) {
        echoTimeUp_ = std::make_unique<QTimer>();
        echoTimeUp_->setSingleShot(true);
        echoTimeUp_->setTimerType(Qt::PreciseTimer);
        QObject::connect(echoTimeUp_.get(), &QTimer::timeout, [this] { TakeEchoReply(true); });
    }
    // A negative Timeout becomes 0, so the timer fires on the next pass of the loop.
    echoTimeUp_->start(std::max(Timeout(), 0));
}

void TPing::TakeEchoReply(bool timeUp)
{
    // Signals arriving after the echo ended or was cancelled are dropped.
    if (!echoAwaited_)
        return;
    // Over before OnEchoReply, whose handler may send the next echo.
    StopAwaitingEcho();
    // A true result ends the echo; on false, watching resumes below.
    if (icmp_->TakeReply())
        return;
    echoAwaited_ = true;
    echoReadable_->setEnabled(true);
    // The timer rounds to milliseconds: the time-out may be a fraction away still.
    if (timeUp || !echoTimeUp_->isActive())
        echoTimeUp_->start(1);
}

void TPing::StopAwaitingEcho()
{
    echoAwaited_ = false;
    if (echoReadable_)
        echoReadable_->setEnabled(false);
}

void TPing::CancelPing()
{
    StopAwaitingEcho();
    // Only here is the timer stopped, so TakeEchoReply can keep a deadline still running after a
    // socket notice.
    if (echoTimeUp_)
        echoTimeUp_->stop();
}

void TPing::DnsLookup(const std::string& HostName)
{
    // Forgotten at once: its completion must not be taken for the new lookup's, and a later
    // cancel must not try it again.
    ForgetLookup(dnsLookupHandle_);
    dnsResult_.clear();
    const std::uint32_t address = WSocket_inet_addr(HostName);
    if (address != INADDR_NONE) {
        dnsResult_ = WSocket_inet_ntoa(in_addr{address});
        TriggerDnsLookupDone(0);
        return;
    }
    dnsLookupHandle_ = WSocket_WSAAsyncGetHostByName(window_, WM_ASYNCGETHOSTBYNAME, HostName);
    // A zero handle means the request could not start.
    if (dnsLookupHandle_ == 0)
        throw TICMPException(HostName + ": can't start DNS lookup, error #"
                             + std::to_string(WSocket_WSAGetLastError()));
}

void TPing::CancelDnsLookup()
{
    if (dnsLookupHandle_ == 0)
        return;
    // Cleared first, so a throw below leaves nothing pending and a late completion is ignored.
    const HANDLE task = dnsLookupHandle_;
    dnsLookupHandle_ = 0;
    if (WSocket_WSACancelAsyncRequest(task) != 0)
        throw TICMPException("WSACancelAsyncRequest failed, error #" + std::to_string(WSocket_WSAGetLastError()));
    TriggerDnsLookupDone(WSAEINTR);
}

void TPing::ReverseDnsLookup(const std::string& Address)
{
    ForgetLookup(reverseLookupHandle_);
    reverseDnsResult_.clear();
    reverseLookupHandle_ = WSocket_WSAAsyncGetHostByAddr(window_, WM_ASYNCGETHOSTBYADDR, WSocket_inet_addr(Address));
    if (reverseLookupHandle_ == 0)
        throw TICMPException(Address + ": can't start reverse DNS lookup, error #"
                             + std::to_string(WSocket_WSAGetLastError()));
}

void TPing::CancelReverseDnsLookup()
{
    ForgetLookup(reverseLookupHandle_);
}

void TPing::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_ASYNCGETHOSTBYNAME)
        WMAsyncGetHostByName(WParam, LParam);
    if (Msg == WM_ASYNCGETHOSTBYADDR)
        WMAsyncGetHostByAddr(WParam, LParam);
    // Status 0 reports no answers, as PingASync promises when nothing was sent.
    if (Msg == WM_ECHONOTSENT && echoAwaited_ && WParam == echoNumber_) {
        echoAwaited_ = false;
        if (OnEchoReply)
            OnEchoReply(this, icmp_.get(), 0);
    }
}

void TPing::WMAsyncGetHostByName(WPARAM WParam, LPARAM LParam)
{
    std::optional<LookupEnd> end = EndOfLookup(dnsLookupHandle_, WParam, LParam);
    if (!end)
        return;
    if (end->error == 0) {
        // A success without an address would leave the caller with nothing to ping.
        if (end->entry && !end->entry->addresses.empty())
            dnsResult_ = WSocket_inet_ntoa(in_addr{end->entry->addresses.front()});
        else
            end->error = WSANO_DATA;
    }
    TriggerDnsLookupDone(end->error);
}

void TPing::WMAsyncGetHostByAddr(WPARAM WParam, LPARAM LParam)
{
    std::optional<LookupEnd> end = EndOfLookup(reverseLookupHandle_, WParam, LParam);
    if (!end)
        return;
    if (end->error == 0) {
        // A success without a name is reported as WSANO_DATA, and ReverseDnsResult stays empty.
        if (end->entry && !end->entry->name.empty())
            reverseDnsResult_ = end->entry->name;
        else
            end->error = WSANO_DATA;
    }
    if (OnReverseDnsLookupDone)
        OnReverseDnsLookupDone(this, end->error);
}

void TPing::TriggerDnsLookupDone(std::uint16_t Error)
{
    if (OnDnsLookupDone)
        OnDnsLookupDone(this, Error);
}

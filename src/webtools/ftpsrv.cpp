/*
 * Runs the FTP server window: the typed start directory is resolved to a canonical path, the
 * engine listens on Port or, when that needs privileges, on FallbackPort, and the engine's events
 * are bound to the handlers below. Each client gets homeDir_ as its home when it connects.
 * Handlers log commands, answers and data-session errors through PeerText. They refuse ".." in
 * parameters and any path leading out of homeDir_ by throwing FtpServerException, which the engine
 * turns into an error answer to that client.
 */
#include "webtools/ftpsrv.h"

#include "net/FtpHomeFiles.h"
#include "net/WSocketHelpers.h"
#include "platform/fs/Path.h"
#include "platform/ui/ExceptionGuard.h"
#include "platform/ui/MessageService.h"
#include "ui_ftpservForm.h"
#include "webtools/PeerText.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QResizeEvent>

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

// The one window the rest of the program reaches; the destructor clears it only when it still
// points at the object being destroyed.
TftpservForm* ftpservForm = nullptr;

namespace {

// Space the log and the directory box leave to the client area's right and bottom edges, the
// stored layout's own margin; the outer window, frame and caption included, is the window
// manager's to size, so nothing is measured from it.
constexpr int edgeMargin = 8;

// The refusals a client gets, through the engine's error answers.
constexpr const char* accessProhibited = "Access prohibited !";
constexpr const char* illegalCharacters = "Illegal characters: ..";
constexpr const char* downloadProhibited = "Access prohibed !";

// The directory's absolute path with every link resolved; empty when it is no directory.
std::string CanonicalDirectory(const std::string& name)
{
    // With a null buffer realpath allocates the result, so it is released with std::free; it is
    // null when any part of the name does not exist.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
    struct stat status {};
    // realpath also succeeds for plain files, so stat on the resolved path is what rejects a start
    // directory that is a file.
    if (!real || ::stat(real.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return real.get();
}

// Any two dots in a row count, so a name such as "a..b" is refused along with "../x".
bool HoldsDotDot(std::string_view text)
{
    return text.find("..") != std::string_view::npos;
}

} // namespace

TftpservForm::TftpservForm(QWidget* parent)
    : QWidget(parent), FtpServer1(std::make_unique<TFtpServer>()), ui(std::make_unique<Ui::ftpservForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    startdirLabel = ui->startdirLabel;
    StartdirEdit = ui->StartdirEdit;
    UsrnumberLabel = ui->UsrnumberLabel;
    UsernumberEdit = ui->UsernumberEdit;
    StartButton = ui->StartButton;
    StopButton = ui->StopButton;
    ClearlogButton = ui->ClearlogButton;
    InfoMemo = ui->InfoMemo;

    // The temporary directory is only the default shown; nothing is served until Start.
    StartdirEdit->setText(QDir::tempPath());
    // Once the log holds this many blocks, the oldest ones are dropped, so a flooding client
    // cannot grow it without end.
    InfoMemo->setMaximumBlockCount(FtpLogLines);

    connect(StartButton, &QPushButton::clicked, this, platform::guard([this] { StartButtonClick(); }));
    connect(StopButton, &QPushButton::clicked, this, platform::guard([this] { StopButtonClick(); }));
    connect(ClearlogButton, &QPushButton::clicked, this, platform::guard([this] { ClearlogButtonClick(); }));

    // Listens on every IPv4 interface of the machine.
    FtpServer1->Addr = "0.0.0.0";
    FtpServer1->Port = Port;
    FtpServer1->Banner = "220 Pelvaxon FTP Server ready.";
    FtpServer1->UserData = 0;
    FtpServer1->MaxClients = 0;
    FtpServer1->SetPasvPortRangeStart(0);
    FtpServer1->SetPasvPortRangeSize(0);
    // A CWD to what is no directory is refused, so clients that make missing directories do.
    FtpServer1->Options = ftpsCwdCheck;
    // The engine must exist before its callbacks are bound, which is why it is made in the member
    // initialisers.
    AssignEvents();
}

TftpservForm::~TftpservForm()
{
    // The engine goes first: it reports its clients' ends into widgets that must still exist.
    FtpServer1.reset();
    if (ftpservForm == this)
        ftpservForm = nullptr;
}

void TftpservForm::AssignEvents()
{
    // Refusals are exceptions the engine turns into error answers, so the handlers run
    // unguarded: the engine is their boundary.
    using namespace std::placeholders;
    TFtpServer& server = *FtpServer1;
    // Each handler is bound to this object, so the engine must never call back after the window is
    // gone; the destructor resets the engine first for that reason.
    server.OnStart = std::bind(&TftpservForm::FtpServer1Start, this, _1);
    server.OnStop = std::bind(&TftpservForm::FtpServer1Stop, this, _1);
    server.OnClientConnect = std::bind(&TftpservForm::FtpServer1ClientConnect, this, _1, _2, _3);
    server.OnClientDisconnect = std::bind(&TftpservForm::FtpServer1ClientDisconnect, this, _1, _2, _3);
    server.OnAuthenticate = std::bind(&TftpservForm::FtpServer1Authenticate, this, _1, _2, _3, _4, _5);
    server.OnClientCommand = std::bind(&TftpservForm::FtpServer1ClientCommand, this, _1, _2, _3, _4, _5);
    server.OnAnswerToClient = std::bind(&TftpservForm::FtpServer1AnswerToClient, this, _1, _2, _3);
    server.OnChangeDirectory = std::bind(&TftpservForm::FtpServer1ChangeDirectory, this, _1, _2, _3, _4);
    server.OnBuildDirectory = std::bind(&TftpservForm::FtpServer1BuildDirectory, this, _1, _2, _3, _4);
    server.OnAlterDirectory = std::bind(&TftpservForm::FtpServer1AlterDirectory, this, _1, _2, _3, _4);
    server.OnRetrSessionConnected = std::bind(&TftpservForm::FtpServer1RetrSessionConnected, this, _1, _2, _3, _4);
    server.OnStorSessionConnected = std::bind(&TftpservForm::FtpServer1StorSessionConnected, this, _1, _2, _3, _4);
    server.OnStorSessionClosed = std::bind(&TftpservForm::FtpServer1StorSessionClosed, this, _1, _2, _3, _4);
    server.OnRetrSessionClosed = std::bind(&TftpservForm::FtpServer1RetrSessionClosed, this, _1, _2, _3, _4);
    server.OnRetrDataSent = std::bind(&TftpservForm::FtpServer1RetrDataSent, this, _1, _2, _3, _4);
}

// ---- the window ----

void TftpservForm::StartButtonClick()
{
    // The panels move the process's current directory: a relative name means the directory
    // it names now, and only that one is served.
    const std::string canonical = CanonicalDirectory(QFile::encodeName(StartdirEdit->text()).toStdString());
    if (canonical.empty()) {
        platform::ShowMessage("startdir does not exist!");
        return;
    }
    // The served path ends in a separator, as HomeDir promises, for the confinement checks and for
    // each client's home.
    homeDir_ = platform::WithTrailingSeparator(canonical);
    // When the engine is still listening, only homeDir_ changes, and clients that connect after
    // this are the only ones to get the new directory.
    if (!FtpServer1->Active() && !Listen())
        return;
    ShowClientCount();
    StartButton->setEnabled(false);
    StartdirEdit->setEnabled(false);
    StopButton->setEnabled(true);
}

bool TftpservForm::Listen()
{
    // Port is set again on every start, because an earlier fallback left FallbackPort in the
    // engine.
    FtpServer1->Port = Port;
    try {
        FtpServer1->Start();
        return true;
    } catch (const ESocketException& E) {
        // Error 10013: the port is below the unprivileged range and this process may not
        // bind it, as a desktop user may not bind 21.
        if (!std::string_view(E.what()).starts_with("Error 10013") || Port == FallbackPort) {
            platform::ShowMessage(E.what());
            return false;
        }
    }
    // The port that was refused, as a number, kept for the log line.
    const std::string refused = std::to_string(WSocketResolvePort(Port, "tcp"));
    FtpServer1->Port = FallbackPort;
    try {
        FtpServer1->Start();
    } catch (const ESocketException& E) {
        platform::ShowMessage(E.what());
        return false;
    }
    // The port read back from the listening socket is the one reported.
    Log("! Port " + refused + " needs privileges: listening on port " + FtpServer1->ServerSocket().GetXPort());
    return true;
}

void TftpservForm::StopButtonClick()
{
    StopButton->setEnabled(false);
    StartButton->setEnabled(true);
    StartdirEdit->setEnabled(true);
    // Stop closes the listener; DisconnectAll then drops the clients still connected, which Stop
    // alone does not.
    FtpServer1->Stop();
    FtpServer1->DisconnectAll();
}

void TftpservForm::FormClose()
{
    // A stopped server closes without a message.
    if (!FtpServer1->Active())
        return;
    StopButtonClick();
    platform::ShowMessage("FTP server is stopped");
}

void TftpservForm::EndServing()
{
    // Also stops when the listener is down but clients are still connected.
    if (FtpServer1->Active() || FtpServer1->ClientCount() > 0)
        StopButtonClick();
}

void TftpservForm::closeEvent(QCloseEvent* event)
{
    // The base close runs after FormClose has stopped the server.
    platform::guarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TftpservForm::FormResize()
{
    // The log fills to the client area's bottom right, less the margin: a 600-pixel-wide window
    // with the log at x 8 gives it 600 − 8 − 8 = 584.
    InfoMemo->resize(width() - InfoMemo->x() - edgeMargin, height() - InfoMemo->y() - edgeMargin);
    StartdirEdit->resize(width() - StartdirEdit->x() - edgeMargin, StartdirEdit->height());
}

void TftpservForm::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, so width() and height() already hold the new size.
    QWidget::resizeEvent(event);
    platform::guarded([this] { FormResize(); });
}

void TftpservForm::ClearlogButtonClick()
{
    InfoMemo->clear();
}

void TftpservForm::ShowClientCount()
{
    UsernumberEdit->setText(QString::number(FtpServer1->ClientCount()));
}

void TftpservForm::Log(const std::string& line)
{
    // Every line, the program's own included, goes through PeerText, so a peer's line breaks or
    // direction marks cannot forge or reorder log lines.
    InfoMemo->appendPlainText(PeerText(line));
}

void TftpservForm::LogClient(TFtpCtrlSocket* Client, const std::string& text)
{
    Log("! " + Client->GetPeerAddr() + " " + text);
}

void TftpservForm::LogDataError(TFtpCtrlSocket* Client, const char* what, std::uint16_t Error)
{
    // Error 0 means the data session went well, and nothing is logged.
    if (Error != 0)
        LogClient(Client, std::string(what) + ". Error #" + std::to_string(Error));
}

bool TftpservForm::InsideStartDir(const std::string& path) const
{
    return !ftphome::LeadsOut(homeDir_, path);
}

// ---- the engine's events ----

void TftpservForm::FtpServer1Start(TFtpServer*)
{
    // Set only here, so a bind that fails and reports a stop without a start logs nothing.
    listening_ = true;
    Log("! Server started");
}

void TftpservForm::FtpServer1Stop(TFtpServer*)
{
    if (!listening_)
        return;
    listening_ = false;
    Log("! Server stopped");
}

void TftpservForm::FtpServer1ClientConnect(TFtpServer*, TFtpCtrlSocket* Client, std::uint16_t)
{
    // The home is copied when the client connects; a later change of homeDir_ leaves connected
    // clients where they were.
    Client->HomeDir = homeDir_;
    LogClient(Client, "connected");
    ShowClientCount();
}

void TftpservForm::FtpServer1ClientDisconnect(TFtpServer*, TFtpCtrlSocket* Client, std::uint16_t)
{
    LogClient(Client, "disconnected");
    ShowClientCount();
}

// Authenticated is left as the engine set it.
void TftpservForm::FtpServer1Authenticate(TFtpServer*, TFtpCtrlSocket* Client, const TFtpString& UserName,
                                          const TFtpString&, bool&)
{
    // Every user name and password is let in.
    LogClient(Client, "User \"" + UserName + "\" is authenticated");
}

// A refused command throws before the log line, so it never reaches the log.
void TftpservForm::FtpServer1ClientCommand(TFtpServer*, TFtpCtrlSocket* Client, TFtpString& Keyword, TFtpString& Params,
                                           TFtpString&)
{
    // Refused before the engine sees it; a transfer under way goes on untouched.
    if (HoldsDotDot(Params))
        throw FtpServerException(illegalCharacters);
    Log("< " + Client->GetPeerAddr() + " " + Keyword + " " + Params);
}

void TftpservForm::FtpServer1AnswerToClient(TFtpServer*, TFtpCtrlSocket* Client, TFtpString& Answer)
{
    Log("> " + Client->GetPeerAddr() + " " + Answer);
}

void TftpservForm::FtpServer1ChangeDirectory(TFtpServer*, TFtpCtrlSocket*, const TFtpString& Directory, bool& Allowed)
{
    // Allowed is only ever cleared, so the engine's own refusal stands and nothing here lets in
    // what it refused.
    if (!InsideStartDir(Directory))
        Allowed = false;
}

void TftpservForm::FtpServer1BuildDirectory(TFtpServer*, TFtpCtrlSocket* Client, TFtpString& Directory, bool)
{
    // The client's current directory is checked as well as the directory named, since either may
    // lead out.
    if (!InsideStartDir(Client->Directory()))
        throw FtpServerException(accessProhibited);
    if (HoldsDotDot(Directory))
        throw FtpServerException(illegalCharacters);
}

void TftpservForm::FtpServer1AlterDirectory(TFtpServer*, TFtpCtrlSocket* Client, TFtpString&, bool)
{
    // The engine frees the listing it built when this refuses.
    if (!InsideStartDir(Client->Directory()))
        throw FtpServerException(accessProhibited);
}

void TftpservForm::FtpServer1RetrSessionConnected(TFtpServer*, TFtpCtrlSocket* Client, TWSocket*, std::uint16_t Error)
{
    // A failed connection is only logged, with no confinement check.
    if (Error != 0) {
        LogDataError(Client, "Data session connected", Error);
        return;
    }
    // An empty FilePath skips the check; any other must lie under the start directory or the
    // download is refused.
    if (!Client->FilePath.empty() && !InsideStartDir(Client->FilePath))
        throw FtpServerException(downloadProhibited);
}

void TftpservForm::FtpServer1StorSessionConnected(TFtpServer*, TFtpCtrlSocket* Client, TWSocket*, std::uint16_t Error)
{
    LogDataError(Client, "Data session failed to open", Error);
}

void TftpservForm::FtpServer1StorSessionClosed(TFtpServer*, TFtpCtrlSocket* Client, TWSocket*, std::uint16_t Error)
{
    LogDataError(Client, "Data session closed", Error);
}

void TftpservForm::FtpServer1RetrSessionClosed(TFtpServer*, TFtpCtrlSocket* Client, TWSocket*, std::uint16_t Error)
{
    LogDataError(Client, "Data session closed", Error);
}

void TftpservForm::FtpServer1RetrDataSent(TFtpServer*, TFtpCtrlSocket* Client, TWSocket*, std::uint16_t Error)
{
    LogDataError(Client, "Data sent", Error);
}

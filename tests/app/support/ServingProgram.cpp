// The program as main() runs it, for the tests of its way out: once the first activation has
// applied the settings, the FTP server serves the folder given on 127.0.0.1 (a port of the
// system's choice) and "serving PORT MAINWINDOW" is printed; then the program runs until it ends.
#include "app/Startup.h"
#include "filemanager/WebToolsLink.h"
#include "filemanager/mainfr.h"
#include "platform/gl/OpenGLSetup.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExceptionGuard.h"
#include "webtools/ftpsrv.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    platform::PrepareOpenGLBeforeApplication();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    platform::setEscapedExceptionHandler(platform::showException);
    platform::setApplicationTitle("Pelvaxon");
    const auto windows = CreateStartupWindows();
    EndOnTerminationSignals();
    ShowMainWindow(*windows->mainForm);

    QTimer serve;
    QObject::connect(&serve, &QTimer::timeout, [&] {
        if (windows->mainForm->firstActivation)
            return;
        serve.stop();
        TftpservForm& ftp = *windows->ftpserv;
        ftp.Port = std::string("0");
        ftp.FtpServer1->Addr = "127.0.0.1";
        windows->mainForm->webTools->ShowFtpServer();
        ftp.StartdirEdit->setText(QFile::decodeName(argv[1]));
        ftp.StartButton->click();
        std::printf("serving %s %llu\n", ftp.FtpServer1->ServerSocket().GetXPort().c_str(),
                    static_cast<unsigned long long>(windows->mainForm->windowHandle()->winId()));
        std::fflush(stdout);
    });
    serve.start(50);
    return app.exec();
}

/*
 * Builds the start-up windows, records each in its global pointer, and gives the main window a
 * link object that reaches the trace, chat and FTP-server windows. Every link method checks its
 * window pointer first, so a call does nothing while that window is absent. A termination signal
 * goes through the main window's FormClose, and the main window is shown maximised and then
 * activated.
 */
#include "app/Startup.h"

#include "app/GifPicture.h"
#include "filemanager/About.h"
#include "filemanager/WebToolsLink.h"
#include "filemanager/findfiledlg.h"
#include "filemanager/mainfr.h"
#include "platform/ui/TerminationSignals.h"
#include "platform/ui/WindowPlacement.h"
#include "webtools/ftpsrv.h"
#include "webtools/pchat.h"
#include "webtools/trcrt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

class WebToolWindows final : public TWebToolsLink {
public:
    // A trace window counts as shown once its FirstShow flag is false.
    bool TraceWasShown() const override { return tracertForm && !tracertForm->FirstShow; }
    bool TraceGlobeUsed() const override { return tracertForm && tracertForm->globeCheckBox->isChecked(); }
    bool ChatWasShown() const override { return pchatForm && pchatForm->WasShown; }
    std::string ChatLastHost() const override
    {
        return pchatForm ? pchatForm->ServerEdit->text().toStdString() : std::string();
    }
    void ShowTraceNavigationButtons(bool visible) override
    {
        if (!tracertForm)
            return;
        for (QRadioButton* button :
             {tracertForm->zoomRadioButton, tracertForm->panRadioButton, tracertForm->rotateRadioButton})
            button->setVisible(visible);
    }
    void ShowChat() override { show(pchatForm); }
    void ShowFtpServer() override { show(ftpservForm); }
    void ShowTrace() override { show(tracertForm); }
    void EndServing() override
    {
        if (ftpservForm)
            ftpservForm->EndServing();
    }
    void CheckTraceRadioButton(const std::string& name) override
    {
        if (!tracertForm)
            return;
        if (auto* button = tracertForm->findChild<QRadioButton*>(QString::fromStdString(name)))
            button->setChecked(true);
    }

private:
    // Places the window over the main window; a null pointer does nothing.
    static void show(QWidget* window)
    {
        if (window)
            platform::ShowOverOwner(*window, MainForm);
    }
};

// Creates a window, stores its raw pointer in the given global and returns the owner, so the
// global stays usable only while StartupWindows keeps that owner alive.
template <class Window>
std::unique_ptr<Window> make(Window*& global)
{
    auto window = std::make_unique<Window>();
    global = window.get();
    return window;
}

} // namespace

StartupWindows::StartupWindows() = default;
StartupWindows::~StartupWindows() = default;

std::unique_ptr<StartupWindows> CreateStartupWindows()
{
    // The registration runs its body under call_once, so any later call from elsewhere adds
    // nothing.
    registerGifFormat();
    auto windows = std::make_unique<StartupWindows>();
    // Each global is set before the next window's constructor runs, so a later window can already
    // reach the earlier ones through their globals.
    windows->mainForm = make(MainForm);
    windows->aboutBox = make(AboutBox);
    windows->findFilDlg = make(FindFilDlg);
    windows->tracert = make(tracertForm);
    windows->pchat = make(pchatForm);
    windows->ftpserv = make(ftpservForm);
    // Closing the main window ends the program, whichever other windows are open.
    for (QWidget* window : std::initializer_list<QWidget*>{windows->aboutBox.get(), windows->findFilDlg.get(),
                                                           windows->tracert.get(), windows->pchat.get(),
                                                           windows->ftpserv.get()})
        window->setAttribute(Qt::WA_QuitOnClose, false);
    // The link is made only after every window exists; the main window keeps a plain pointer to
    // it, and StartupWindows owns it.
    windows->webTools = std::make_unique<WebToolWindows>();
    windows->mainForm->webTools = windows->webTools.get();
    return windows;
}

void EndOnTerminationSignals()
{
    // FormClose is reached only while MainForm is set.
    platform::quitOnTerminationSignals([] {
        if (MainForm)
            MainForm->FormClose();
    });
}

void ShowMainWindow(TMainForm& window)
{
    window.showMaximized();
    window.activateWindow();
}

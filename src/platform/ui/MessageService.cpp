/*
 * Supplies the program's message service: a Qt implementation held in one process-wide slot that
 * can be swapped, with message boxes and colour, font and file pickers, all run modally above the
 * program's windows. The mapping helpers translate the program's button, icon and answer values to
 * and from QMessageBox. ShowMessage holds boxes back while any PaintMessageScope is open. When the
 * last scope closes, a zero-delay timer shows the held boxes in order from the event loop.
 * setMessageService swaps in another service and hands back the previous one.
 */
#include "platform/ui/MessageService.h"

#include "platform/ui/Application.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QTimer>

#include <deque>
#include <utility>

namespace platform {
namespace {

QMessageBox::StandardButtons toQt(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
    // Both give the same buttons; askWithCaption makes No the default for YesNoDefaultNo.
    case MsgButtons::YesNoDefaultNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::YesCancel: return QMessageBox::Yes | QMessageBox::Cancel;
    case MsgButtons::YesAllNoCancel:
        return QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::Ok;
}

QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// What a box answers when it ends unanswered, as the program ends: the choice that does nothing.
MsgResult SafeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo: return MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::YesAllNoCancel:
    case MsgButtons::YesCancel: return MsgResult::Cancel;
    }
    return MsgResult::Cancel;
}

// Any button not listed here, Ok included, maps to Ok.
MsgResult fromQt(int button)
{
    switch (button) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::YesToAll: return MsgResult::YesToAll;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: return MsgResult::Ok;
    }
}

class QtMessageService final : public MessageService {
public:
    MsgResult ask(const std::string& text, MsgButtons buttons, MsgIcon icon) override
    {
        // The caption is always the application's title.
        return askWithCaption(applicationTitle(), text, buttons, icon);
    }

    MsgResult askWithCaption(const std::string& caption, const std::string& text, MsgButtons buttons,
                             MsgIcon icon) override
    {
        QMessageBox box(toQt(icon), QString::fromStdString(caption), QString::fromStdString(text), toQt(buttons),
                        QApplication::activeWindow());
        // Texts quote names and peers' words: markup in them is shown, never rendered or loaded.
        box.setTextFormat(Qt::PlainText);
        if (buttons == MsgButtons::YesNoDefaultNo)
            box.setDefaultButton(QMessageBox::No);
        const int answer = runModal(box);
        // When the box ends with no button clicked, the answer comes from SafeAnswer rather than
        // exec's value, e.g. No for YesNo.
        return box.clickedButton() ? fromQt(answer) : SafeAnswer(buttons);
    }

    // Qt's own dialogs rather than the desktop's: they behave the same on every desktop
    // and under a bare X server.
    std::optional<QColor> pickColor(const QColor& initial) override
    {
        QColorDialog dialog(initial, QApplication::activeWindow());
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        // An accepted dialog with an invalid colour also counts as no choice.
        if (runModal(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
            return std::nullopt;
        return dialog.selectedColor();
    }

    std::optional<QFont> pickFont(const QFont& initial) override
    {
        QFontDialog dialog(initial, QApplication::activeWindow());
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        if (runModal(dialog) != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedFont();
    }

    std::optional<std::string> pickOpenFile(const std::string& title, const std::string& start,
                                            const std::string& filters, const std::string& selectedFilter) override
    {
        QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title),
                           QFile::decodeName(start.c_str()), QString::fromStdString(filters));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.selectNameFilter(QString::fromStdString(selectedFilter));
        // Accepted with nothing selected counts as no choice.
        if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // encodeName turns the chosen name back into local path bytes, the reverse of decodeName
        // used for the start path.
        return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
    }

    int runModal(QDialog& dialog) override
    {
        // Every modal dialog here passes through this one place.
        KeepAboveProgramWindows(dialog);
        return dialog.exec();
    }
};

std::unique_ptr<MessageService>& current()
{
    // Made on first use; setMessageService swaps the pointer held in this slot.
    static std::unique_ptr<MessageService> service = std::make_unique<QtMessageService>();
    return service;
}

// The number of PaintMessageScope objects alive at once; boxes wait while it is above zero.
int paintDepth = 0;
std::deque<std::pair<std::string, MsgIcon>>& waitingBoxes()
{
    static std::deque<std::pair<std::string, MsgIcon>> boxes;
    return boxes;
}

void showWaitingBoxes()
{
    auto& boxes = waitingBoxes();
    // paintDepth is checked again for each box: a box's own event loop may paint and open a scope,
    // and the rest then wait for it to close.
    while (paintDepth == 0 && !boxes.empty()) {
        // Taken off the queue before asking, so boxes queued during this one join behind the rest.
        const auto [text, icon] = std::move(boxes.front());
        boxes.pop_front();
        messages().ask(text, MsgButtons::Ok, icon);
    }
}

} // namespace

PaintMessageScope::PaintMessageScope() { ++paintDepth; }

PaintMessageScope::~PaintMessageScope()
{
    // Only the closing of the last scope shows the queue, and only with an application; the
    // zero-delay timer opens the boxes from the event loop, not from inside this destructor.
    if (--paintDepth == 0 && !waitingBoxes().empty() && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { showWaitingBoxes(); });
}

MessageService& messages() { return *current(); }

std::unique_ptr<MessageService> setMessageService(std::unique_ptr<MessageService> service)
{
    // The previous service comes back to the caller, so it can be put back later.
    std::swap(current(), service);
    return service;
}

void ShowMessage(const std::string& text, MsgIcon icon)
{
    // Inside a paint scope the box is queued and shown later with Ok only; nothing comes back to
    // the caller.
    if (paintDepth > 0) {
        waitingBoxes().emplace_back(text, icon);
        return;
    }
    messages().ask(text, MsgButtons::Ok, icon);
}

MsgResult MessageDlg(const std::string& text, MsgButtons buttons, MsgIcon icon)
{
    // Unlike ShowMessage, this always asks at once, even inside a paint scope.
    return messages().ask(text, buttons, icon);
}

} // namespace platform

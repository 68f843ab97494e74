/*
 * Implements the picture viewer window. ShowPicture starts reading the file off the window's
 * thread and, when the read does not finish at once, shows the window empty in the meantime. When
 * the read completes, PictureRead either sizes the window to the picture within the screen and
 * shows it, or hides the window, reports the error and schedules its deletion. Releasing Escape
 * closes the window, which WA_DeleteOnClose then destroys.
 */
#include "filemanager/grfview.h"

#include "filemanager/PictureImage.h"
#include "platform/ui/ExceptionGuard.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/PictureRegistry.h"
#include "platform/ui/WindowPlacement.h"
#include "ui_grfviewForm.h"

#include <QFile>
#include <QKeyEvent>

#include <algorithm>
#include <stdexcept>

TgrfviewForm::TgrfviewForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::grfviewForm>())
{
    ui->setupUi(this);
    Image1 = ui->Image1;
    setAttribute(Qt::WA_DeleteOnClose);
}

TgrfviewForm::~TgrfviewForm() = default;

namespace {

// The picture's size, but no larger than the screen can show with the window's frame: X11
// refuses windows above 32767 pixels, and a backing store of a huge picture's size would take
// gigabytes. A picture made smaller keeps its proportions, since it is stretched to the window.
QSize ClientSizeFor(const QWidget* owner, const platform::Picture& picture)
{
    // Zero sizes become 1, so scaled() never works with an empty size. Example: a 4000x1000
    // picture with 1600x900 available becomes 1600x400.
    const QSize size(std::max(1, picture.width()), std::max(1, picture.height()));
    const QSize available = platform::AvailableClientSize(owner);
    if (size.width() <= available.width() && size.height() <= available.height())
        return size;
    return size.scaled(available, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

void TgrfviewForm::ShowPicture(const std::string& FileName)
{
    setWindowTitle("Pelvaxon - " + QFile::decodeName(QByteArray::fromStdString(FileName)));
    load = std::make_unique<platform::OffThreadJob<Read>>(
        [FileName] {
            try {
                // Exceptions are caught inside the job and carried back as text, so they reach the
                // window's thread as a Read that has no picture.
                return Read{platform::LoadPicture(FileName), {}};
            } catch (const std::exception& error) {
                return Read{nullptr, error.what()};
            }
        },
        [this, FileName](Read read) { PictureRead(FileName, std::move(read)); });
    if (!load->finishQuickly())
        platform::ShowOverOwner(*this, parentWidget());
}

void TgrfviewForm::PictureRead(const std::string& FileName, Read read)
{
    try {
        // A missing picture is turned into an exception, so both kinds of failure share the
        // handler below.
        if (!read.picture)
            throw std::runtime_error(read.error);
        // Measured before the picture is moved into the image, since read.picture is empty
        // afterwards.
        const QSize clientSize = ClientSizeFor(parentWidget(), *read.picture);
        Image1->SetPicture(std::move(read.picture));
        resize(clientSize);
        platform::ShowOverOwner(*this, parentWidget());
    } catch (const std::exception&) {
        hide();
        platform::ShowMessage("Error loading " + FileName);
        deleteLater();
    }
}

void TgrfviewForm::keyReleaseEvent(QKeyEvent* event)
{
    // Releases from auto-repeat are ignored, so only a real key release is handled.
    if (event->isAutoRepeat())
        return;
    platform::guarded([&] { FormKeyUp(platform::toVk(*event), platform::shiftStateOf(event->modifiers())); });
}

void TgrfviewForm::FormKeyUp(int Key, platform::ShiftState)
{
    if (Key == platform::vk::Escape)
        close();
}

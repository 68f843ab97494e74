#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace platform {
namespace {

// Set on a window once it has been placed over its owner: from then on it is where the user
// leaves it.
constexpr char placedOverOwner[] = "placedOverOwner";

QRect AvailableArea(const QWidget* window)
{
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The frame the window manager put around a window: none before it is shown, nor without one.
QMargins FrameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The rectangle moved inside the area, its top left corner kept inside when it is too large.
QRect Inside(QRect rect, const QRect& area)
{
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

// Once the window manager has framed the window, pulls it inside the available area, smaller
// where it must be; the frame it was placed by was the owner's, not yet its own.
class FitOnceFramed final : public QObject {
public:
    explicit FitOnceFramed(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize)
            return false;
        const QMargins frame = FrameMargins(window_);
        if (frame.isNull())
            return false;
        window_.removeEventFilter(this);
        deleteLater();
        const QRect area = AvailableArea(&window_);
        const QSize client = window_.size().boundedTo(area.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
        const QRect placed = Inside(QRect(window_.frameGeometry().topLeft(), client.grownBy(frame)), area);
        if (client != window_.size())
            window_.resize(client);
        if (placed.topLeft() != window_.frameGeometry().topLeft())
            window_.move(placed.topLeft());
        return false;
    }

private:
    QWidget& window_;
};

// How far a window shown over others moves past them at least, should the owner have no title bar.
constexpr int minimumCascadeStep = 24;

// The largest left and top frame edges of the other windows shown over an owner: past both, every one's corner shows.
std::optional<QPoint> FurthestCornerShown(const QWidget& window)
{
    std::optional<QPoint> corner;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible() || !other->property(placedOverOwner).toBool())
            continue;
        const QPoint topLeft = other->frameGeometry().topLeft();
        corner = corner ? QPoint(std::max(corner->x(), topLeft.x()), std::max(corner->y(), topLeft.y())) : topLeft;
    }
    return corner;
}

// The program's connection to the X server; null where it shows its windows otherwise.
xcb_connection_t* XConnection()
{
    // The offscreen platform answers for X too, with a connection of no use here.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X server's root window, which a window is marked transient for to be transient for every
// window of its group (EWMH); 0 where the program does not run on X.
xcb_window_t RootWindow(const QWindow& window)
{
    static xcb_window_t root = 0;
    xcb_connection_t* connection = XConnection();
    if (root || !connection)
        return root;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, static_cast<xcb_window_t>(window.winId())),
                             nullptr),
        &std::free);
    root = tree ? tree->root : 0;
    return root;
}

// Makes a window, each time it shows, transient for the modal window it shows over, or else for
// the program's whole window group: window managers then keep it above every window of the
// program, a stay-on-top tool window the user clicks included. Transient for the window that
// was active, or for the hidden window Qt names the group by, it stays above that one only, and
// any other could be raised over it.
class ShownAboveProgram final : public QObject {
public:
    explicit ShownAboveProgram(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }
    void showOver(QWidget* modal) { modal_ = modal != &window_ ? modal : nullptr; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        QWindow* handle = window_.windowHandle();
        if (!handle)
            return false;
        // Qt has made the native window by now and writes the relation as it maps it.
        if (event->type() == QEvent::Show) {
            handle->setTransientParent(modal_ ? modal_->windowHandle() : nullptr);
            root_ = modal_ ? 0 : RootWindow(*handle);
        }
        // Written right behind Qt's own, before the window manager can read it for the mapping.
        if (event->type() == QEvent::ShowToParent && root_) {
            xcb_connection_t* connection = XConnection();
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(handle->winId()),
                                XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &root_);
            xcb_flush(connection);
        }
        return false;
    }

private:
    QWidget& window_;
    QPointer<QWidget> modal_;
    xcb_window_t root_ = 0;
};

} // namespace

void FixSizeAndCentre(QWidget& window)
{
    window.setFixedSize(window.size());
    Centre(window);
}

void Centre(QWidget& window)
{
    const QRect area = AvailableArea(&window);
    if (area.isNull())
        return;
    QRect frame(QPoint(), window.size());
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

void ShowOverOwner(QWidget& window, const QWidget* owner)
{
    const QWidget* top = owner ? owner->window() : nullptr;
    if (top && top->isVisible() && top->windowHandle() && !window.property(placedOverOwner).toBool()) {
        window.setProperty(placedOverOwner, true);
        window.setWindowFlags(Qt::Dialog | (window.windowFlags() & ~Qt::WindowType_Mask));
        // Qt makes a dialog with a parent transient for the parent's window; a native handle
        // forced on a window inside the OpenGL-composed main window stops its repaints.
        if (!window.parentWidget()) {
            window.winId();
            window.windowHandle()->setTransientParent(top->windowHandle());
        }
        const QMargins margins = FrameMargins(*top);
        QRect frame(QPoint(), window.size().grownBy(margins));
        frame.moveCenter(top->frameGeometry().center());
        if (const auto corner = FurthestCornerShown(window))
            frame.moveTopLeft(*corner + QPoint(1, 1) * std::max(margins.top(), minimumCascadeStep));
        frame = Inside(frame, AvailableArea(top));
        // Qt places a window not made yet by its frame, a made one by its client area.
        if (window.testAttribute(Qt::WA_WState_Created))
            window.move(frame.topLeft() + QPoint(margins.left(), margins.top()));
        else
            window.move(frame.topLeft());
        new FitOnceFramed(window);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

void KeepAboveProgramWindows(QWidget& window)
{
    // Set once: changing a shown or made window's flags makes its native window anew.
    if (!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        window.setWindowFlag(Qt::WindowStaysOnTopHint);
    ShownAboveProgram* above = nullptr;
    for (QObject* child : window.children())
        if (!above)
            above = dynamic_cast<ShownAboveProgram*>(child);
    if (!above)
        above = new ShownAboveProgram(window);
    above->showOver(QApplication::activeModalWidget());
}

QSize AvailableClientSize(const QWidget* owner)
{
    const QWidget* top = owner ? owner->window() : nullptr;
    const QMargins frame = top && top->isVisible() ? FrameMargins(*top) : QMargins();
    return AvailableArea(top).size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

} // namespace platform

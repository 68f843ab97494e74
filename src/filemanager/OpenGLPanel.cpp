/*
 * Runs the panel's context lifecycle on top of QOpenGLWidget. event() sets the surface format from
 * the properties before the context exists and fires OnPreInit once. initializeGL checks the
 * context Qt made, then makes the fonts before OnInit. contextMade_ and contextFailed_ record that
 * outcome and gate resize, paint and MakeOpenGLPanelCurrent. DestroyGLContext frees the fonts and
 * swap buffers and resets the flags, and runs both from the destructor and when Qt announces the
 * context's destruction.
 */
#include "filemanager/OpenGLPanel.h"

#include "platform/gl/FloatingPoint.h"
#include "platform/ui/ExceptionGuard.h"
#include "platform/ui/MessageService.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <utility>

namespace {

// The system error number the fixed failure texts end in; Qt reports no such number.
const std::string noSystemError = "0";

// Both font properties start as 9-pixel Arial.
QFont defaultPanelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    return font;
}

} // namespace

TOpenGLPanel::TOpenGLPanel(QWidget* parent)
    : QOpenGLWidget(parent), font3DType_(defaultPanelFont()), font2DType_(defaultPanelFont())
{
    platform::MaskFloatingPointExceptions();
    // Keep the last frame when a paint draws nothing new, instead of a cleared picture.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

TOpenGLPanel::~TOpenGLPanel()
{
    // The context outlives this part of the object; its farewell must not call back in here.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    // Called directly because the disconnect above stops the aboutToBeDestroyed connection from
    // running it.
    DestroyGLContext();
}

void TOpenGLPanel::SetPixelType(TPFDPixelTypes value)
{
    pixelType_ = value;
    // Translated once here so RequestedPixelFormat copies the platform value; any value but
    // colour-index maps to RGBA.
    pixelTypeValue_ = value == f_PFD_TYPE_COLORINDEX ? platform::PFD_TYPE_COLORINDEX : platform::PFD_TYPE_RGBA;
}

void TOpenGLPanel::SetPFDFlags(TPFDFlagSet value)
{
    const bool hadGdi = pfdFlags_.contains(f_PFD_SUPPORT_GDI);
    const bool gdi = value.contains(f_PFD_SUPPORT_GDI);
    const bool doubleBuffer = value.contains(f_PFD_DOUBLEBUFFER);
    // Example: the old flags hold GDI and the value holds GDI and DOUBLEBUFFER; hadGdi is true, so
    // GDI is dropped and the newly asked double buffering stays. A value with neither gets the
    // flag the old set lacked, so an old set with GDI gains DOUBLEBUFFER.
    if (gdi && doubleBuffer)
        value = hadGdi ? value.without(f_PFD_SUPPORT_GDI) : value.without(f_PFD_DOUBLEBUFFER);
    else if (!gdi && !doubleBuffer)
        value = hadGdi ? value.with(f_PFD_DOUBLEBUFFER) : value.with(f_PFD_SUPPORT_GDI);
    pfdFlags_ = value;
}

void TOpenGLPanel::SetFont3DFormat(TFont3DFormat value)
{
    font3DFormat_ = value;
    font3DFormatValue_ = value == f_WGL_FONT_LINES ? platform::WGL_FONT_LINES : platform::WGL_FONT_POLYGONS;
}

platform::PixelFormatDescriptor TOpenGLPanel::RequestedPixelFormat() const
{
    using namespace platform;
    // These flags are copied one-to-one into dwFlags; GDI support and double buffering are left
    // out because they are set below as a pair.
    static constexpr std::pair<TPFDFlags, std::uint32_t> plainFlags[] = {
        {f_PFD_DRAW_TO_WINDOW, PFD_DRAW_TO_WINDOW},
        {f_PFD_DRAW_TO_BITMAP, PFD_DRAW_TO_BITMAP},
        {f_PFD_SUPPORT_OPENGL, PFD_SUPPORT_OPENGL},
        {f_PFD_GENERIC_ACCELERATED, PFD_GENERIC_ACCELERATED},
        {f_PFD_GENERIC_FORMAT, PFD_GENERIC_FORMAT},
        {f_PFD_NEED_PALETTE, PFD_NEED_PALETTE},
        {f_PFD_NEED_SYSTEM_PALETTE, PFD_NEED_SYSTEM_PALETTE},
        {f_PFD_STEREO, PFD_STEREO},
        {f_PFD_SWAP_LAYER_BUFFERS, PFD_SWAP_LAYER_BUFFERS},
    };
    PixelFormatDescriptor pfd;
    pfd.iPixelType = pixelTypeValue_;
    pfd.cColorBits = cColorBits;
    pfd.cDepthBits = cDepthBits;
    for (const auto& [flag, value] : plainFlags)
        if (pfdFlags_.contains(flag))
            pfd.dwFlags |= value;
    // The setter keeps GDI support and double buffering exclusive; GDI support decides.
    pfd.dwFlags |= pfdFlags_.contains(f_PFD_SUPPORT_GDI) ? PFD_SUPPORT_GDI : PFD_DOUBLEBUFFER;
    return pfd;
}

void TOpenGLPanel::fire(const TNotifyEvent& handler)
{
    // Owners may leave any of the four events unset; an empty function is skipped.
    if (handler)
        platform::guarded([&] { handler(this); });
}

bool TOpenGLPanel::event(QEvent* e)
{
    // The context is made when the window first composes the panel. The owner's last word on
    // it comes when the panel is first polished or shown, and the format follows the
    // properties until then.
    if (!isValid()) {
        // Runs once per context: DestroyGLContext clears windowPrepared_, so a context made again
        // gets a new OnPreInit.
        if (!windowPrepared_ && (e->type() == QEvent::Polish || e->type() == QEvent::Show)) {
            windowPrepared_ = true;
            TriggerPreInit();
        }
        // Set on every event until the context exists, so property changes made in OnPreInit or
        // later still reach the format.
        setFormat(platform::SurfaceFormatFor(RequestedPixelFormat()));
    }
    const bool handled = QOpenGLWidget::event(e);
    // Owners switch between panels relying on no context being left current by the panel.
    if (context() && QOpenGLContext::currentContext() == context())
        doneCurrent();
    return handled;
}

bool TOpenGLPanel::CreateGLContext()
{
    const platform::PixelFormatDescriptor requested = RequestedPixelFormat();
    // Colour-index rendering cannot run the fixed-function drawing: no context is made for it.
    if (requested.iPixelType != platform::PFD_TYPE_RGBA)
        return false;
    // A context the system could not give, or a core-profile one without that drawing, is a failed one.
    if (!context() || !context()->isValid() || context()->format().profile() == QSurfaceFormat::CoreProfile) {
        platform::ShowMessage("wglRenderingContext:" + noSystemError);
        return false;
    }
    // Taken from the request, not from the context Qt made; PaintsManually and SwapBuffers depend
    // on it.
    doubleBuffered_ = (requested.dwFlags & platform::PFD_DOUBLEBUFFER) != 0;
    // Whether a palette is needed is read from the format actually obtained, not from the
    // requested one.
    const platform::PixelFormatDescriptor described = platform::DescribePixelFormat(requested, context()->format());
    if ((described.dwFlags & platform::PFD_NEED_PALETTE) && !platform::ConstructPalette(described)) {
        platform::ShowMessage("ConstructPalette: Malloc failure");
        return false;
    }
    return true;
}

void TOpenGLPanel::DestroyGLContext()
{
    // Freeing fonts and buffers needs the context current, so it is made current only when a
    // context exists and something is left to free.
    if (contextMade_ && (font3D_ || font2D_ || backBuffer_ || frontBuffer_)) {
        makeCurrent();
        font3D_.reset();
        font2D_.reset();
        FreeSwapBuffers();
        doneCurrent();
    }
    font3D_.reset();
    font2D_.reset();
    FreeSwapBuffers();
    contextMade_ = false;
    // Cleared so that a context made again fires OnPreInit and takes the format afresh.
    windowPrepared_ = false;
}

void TOpenGLPanel::initializeGL()
{
    // UniqueConnection stops a second initializeGL on the same context from adding a duplicate
    // connection.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TOpenGLPanel::DestroyGLContext,
            Qt::UniqueConnection);
    // Covers a context made before event() saw a Polish or Show, so OnPreInit still runs before
    // the context is checked.
    if (!windowPrepared_) {
        windowPrepared_ = true;
        TriggerPreInit();
    }
    // Remembered so later calls stay silent: usable() turns false and MakeOpenGLPanelCurrent
    // returns false with no second message.
    contextFailed_ = !CreateGLContext();
    if (contextFailed_) {
        platform::ShowMessage("Open GL Context Create Failed");
        return;
    }
    contextMade_ = true;
    // Fonts cost time and lists; only an owner that draws (it has an OnInit) gets them.
    if (!OnInit)
        return;
    if (Font3D_Enabled)
        Create3DFont();
    if (Font2D_Enabled)
        Create2DFont();
    TriggerInit();
}

void TOpenGLPanel::resizeGL(int, int)
{
    // Marks the widget's framebuffer as new, so a manual-swapping paint copies the last swapped
    // picture back into it.
    refillShown_ = true;
    if (usable())
        TriggerResize();
}

void TOpenGLPanel::paintGL()
{
    const platform::PaintMessageScope boxesWait;
    // Read and cleared on every paint, even one that draws nothing, so an old request does not
    // carry into a later paint.
    const bool asked = std::exchange(paintAsked_, false);
    if (!usable())
        return;
    // With manual swapping OnPaint draws into the panel's back buffer; otherwise it draws straight
    // into the widget's framebuffer.
    if (PaintsManually())
        PaintManually(asked);
    else
        TriggerPaint();
}

bool TOpenGLPanel::MakeOpenGLPanelCurrent()
{
    if (contextFailed_)
        return false;
    if (contextMade_ && isValid()) {
        makeCurrent();
        // Success is judged by which context is actually current afterwards.
        if (QOpenGLContext::currentContext() == context()) {
            // With manual swapping, drawing outside a paint goes to the back buffer, not to the
            // shown picture.
            if (PaintsManually())
                BindBackBuffer();
            return true;
        }
    }
    platform::ShowMessage("wglMakeCurrent:" + noSystemError);
    return false;
}

void TOpenGLPanel::MakeOpenGLPanelNotCurrent()
{
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->doneCurrent();
}

bool TOpenGLPanel::PanelShareLists(TOpenGLPanel* other) const
{
    // False when either panel has no context yet, as before its first showing.
    return other && context() && other->context() && QOpenGLContext::areSharing(context(), other->context());
}

void TOpenGLPanel::Create2DFont()
{
    // The old font is freed before the new one is made, so the two never exist together.
    font2D_.reset();
    font2D_ = Create2DFont(&font2DType_, Font2D_FirstGylph, Font2D_NumGylph);
}

void TOpenGLPanel::Create3DFont()
{
    font3D_.reset();
    font3D_ = Create3DFont(&font3DType_, Font3D_FirstGylph, font3DFormatValue_, Font3D_Extrustion,
                           Font3D_MaxDeviation, Font3D_NumGylph);
}

std::unique_ptr<platform::OpenGLFont2D> TOpenGLPanel::Create2DFont(const QFont* font, int first, int count)
{
    return platform::Create2DFont(font, first, count);
}

std::unique_ptr<platform::OpenGLFont3D> TOpenGLPanel::Create3DFont(const QFont* font, int first, int format,
                                                                   float extrusion, float deviation, int count)
{
    return platform::Create3DFont(font, first, format, extrusion, deviation, count);
}

// Uses the panel's own font from Create2DFont; the overload below takes a caller's font instead.
void TOpenGLPanel::Draw2DText(const std::string& text) { platform::Draw2DText(font2D_.get(), text); }

void TOpenGLPanel::Draw2DText(const platform::OpenGLFont2D* font, const std::string& text)
{
    platform::Draw2DText(font, text);
}

void TOpenGLPanel::Draw3DText(const std::string& text) { platform::Draw3DText(font3D_.get(), text); }

void TOpenGLPanel::Draw3DText(const platform::OpenGLFont3D* font, const std::string& text)
{
    platform::Draw3DText(font, text);
}

void TOpenGLPanel::Get3DTextSize(const std::string& text, double* size)
{
    platform::Get3DTextSize(font3D_.get(), text, size);
}

void TOpenGLPanel::Get3DTextSize(const platform::OpenGLFont3D* font, const std::string& text, double* size)
{
    platform::Get3DTextSize(font, text, size);
}

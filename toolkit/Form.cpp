#include "toolkit/Form.h"

#include "toolkit/Font.h"
#include "toolkit/FormWindow.h"
#include "toolkit/Twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tarnwick {

namespace {

// Every form announces itself to assistive technology as a window (a frame),
// or as a dialog while it is shown modally, rather than as a plain filler.
QAccessibleInterface* FormAccessible(const QString&, QObject* object)
{
    auto* window = dynamic_cast<FormWindow*>(object);
    if (!window)
        return nullptr;
    const QAccessible::Role role = window->isModal() ? QAccessible::Dialog : QAccessible::Window;
    return new QAccessibleWidget(window, role);
}

} // namespace

Form::Form()
    : m_window(new FormWindow(*this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(FormAccessible);
        return true;
    }();
    (void)factoryInstalled;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Controls without a font of their own take the form's, as on the
    // system the windows were laid out for.
    m_window->setFont(ToQFont({"MS Sans Serif", 8.25, false}));
    ApplyFlags();
    m_window->setAutoFillBackground(true);
}

Form::~Form()
{
    if (m_keyFilter)
        qApp->removeEventFilter(m_keyFilter.get());
    if (m_modalLoop)
        m_modalLoop->quit();
    delete m_window;
}

QWidget* Form::Widget() const { return m_window; }

void Form::SetCaption(const std::string& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_window->setWindowTitle(QString::fromStdString(caption));
}

void Form::SetBackColor(Colour colour)
{
    if (colour == m_backColor)
        return;
    m_backColor = colour;
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, ToQColor(colour));
    m_window->setPalette(palette);
}

void Form::SetBorder(BorderStyle style)
{
    if (style == m_border)
        return;
    m_border = style;
    ApplyFlags();
}

void Form::SetShowInTaskbar(bool show)
{
    if (show == m_inTaskbar)
        return;
    m_inTaskbar = show;
    ApplyFlags();
}

void Form::SetKeptOnTop(bool onTop)
{
    if (onTop == m_onTop)
        return;
    m_onTop = onTop;
    ApplyFlags();
}

void Form::SetIcon(const Picture& icon)
{
    m_window->setWindowIcon(QIcon(icon.Pixmap()));
}

void Form::SetKeyPreview(bool on)
{
    if (on == m_keyPreview)
        return;
    m_keyPreview = on;
    if (on) {
        m_keyFilter = std::make_unique<KeyPreviewFilter>(*this);
        qApp->installEventFilter(m_keyFilter.get());
    } else {
        qApp->removeEventFilter(m_keyFilter.get());
        m_keyFilter.reset();
    }
}

void Form::SetMousePointer(int pointer)
{
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    switch (pointer) {
    case Hourglass: m_window->setCursor(Qt::WaitCursor); break;
    case ArrowHourglass: m_window->setCursor(Qt::BusyCursor); break;
    default: m_window->unsetCursor(); break;
    }
}

void Form::ApplyFlags()
{
    const bool wasVisible = m_window->isVisible();
    Qt::WindowFlags flags;
    switch (m_border) {
    case BorderStyle::None: flags = Qt::Window | Qt::FramelessWindowHint; break;
    case BorderStyle::FixedToolWindow:
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case BorderStyle::FixedDialog:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case BorderStyle::FixedSingle:
    case BorderStyle::Sizable: flags = Qt::Window; break;
    }
    // A window kept out of the task bar is a tool window to the desktop.
    if (!m_inTaskbar && m_border != BorderStyle::FixedToolWindow)
        flags |= Qt::Tool;
    if (m_onTop)
        flags |= Qt::WindowStaysOnTopHint;
    m_window->setWindowFlags(flags);
    // A borderless strip outside the task bar (a copy's progress) appears
    // beside the user's work without taking the keyboard from it.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, m_border == BorderStyle::None && !m_inTaskbar);
    ApplyOuterBounds();
    if (wasVisible)
        m_window->show();
}

void Form::SetLeft(int twips) { Move(twips, m_outer.Top, m_outer.Width, m_outer.Height); }
void Form::SetTop(int twips) { Move(m_outer.Left, twips, m_outer.Width, m_outer.Height); }
void Form::SetWidth(int twips) { Move(m_outer.Left, m_outer.Top, twips, m_outer.Height); }
void Form::SetHeight(int twips) { Move(m_outer.Left, m_outer.Top, m_outer.Width, twips); }

void Form::Move(int left, int top, int width, int height)
{
    const Bounds bounds{left, top, width, height};
    if (bounds == m_outer)
        return;
    m_outer = bounds;
    ApplyOuterBounds();
}

void Form::ApplyOuterBounds()
{
    // Qt sizes the client area; the frame, known once the window is on
    // screen, is taken off the outer size.
    const QSize client(std::max(1, TwipsToPixels(m_outer.Width) - m_frameWidth),
                       std::max(1, TwipsToPixels(m_outer.Height) - m_frameHeight));
    const QPoint place(TwipsToPixels(m_outer.Left), TwipsToPixels(m_outer.Top));
    if (m_border == BorderStyle::FixedToolWindow || m_border == BorderStyle::FixedDialog
        || m_border == BorderStyle::FixedSingle)
        m_window->setFixedSize(client);
    else {
        m_window->setMinimumSize(1, 1);
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (m_window->pos() != place)
        m_window->move(place);
    if (m_window->size() != client)
        m_window->resize(client);
}

void Form::CentreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int left = PixelsToTwips(area.left()) + (PixelsToTwips(area.width()) - m_outer.Width) / 2;
    const int top = PixelsToTwips(area.top()) + (PixelsToTwips(area.height()) - m_outer.Height) / 2;
    Move(std::max(0, left), std::max(0, top), m_outer.Width, m_outer.Height);
}

std::string Form::AccessibleName() const
{
    return m_window->accessibleName().toStdString();
}

void Form::SetAccessibleName(const std::string& name)
{
    m_window->setAccessibleName(QString::fromStdString(name));
}

int Form::ScaleWidth() const { return PixelsToTwips(m_window->width()); }
int Form::ScaleHeight() const { return PixelsToTwips(m_window->height()); }

bool Form::FrameChanged()
{
    // Before the window exists on screen its frame geometry is its geometry.
    const QSize extra = m_window->frameGeometry().size() - m_window->size();
    const QPoint offset = m_window->geometry().topLeft() - m_window->frameGeometry().topLeft();
    // A window manager asked while it is still making the window may report
    // a frame smaller than the window or larger than it: keep the last one.
    if (extra.width() < 0 || extra.height() < 0 || offset.x() < 0 || offset.y() < 0
        || extra.width() > m_window->width() || extra.height() > m_window->height())
        return false;
    if (extra.width() == m_frameWidth && extra.height() == m_frameHeight)
        return false;
    // The desktop framed the window: fit the client area into the outer
    // size as set, rather than take the frame on top of it.
    m_frameWidth = extra.width();
    m_frameHeight = extra.height();
    ApplyOuterBounds();
    return true;
}

void Form::WindowMoved()
{
    FrameChanged();
    // Follow a move made by the user or the desktop; our own moves match already.
    const QPoint place = m_window->frameGeometry().topLeft();
    if (place.x() != TwipsToPixels(m_outer.Left))
        m_outer.Left = PixelsToTwips(place.x());
    if (place.y() != TwipsToPixels(m_outer.Top))
        m_outer.Top = PixelsToTwips(place.y());
}

void Form::WindowResized()
{
    // Follow a resize by the user or the desktop; our own sizes match already.
    if (!FrameChanged()) {
        const QSize outer = m_window->frameGeometry().size();
        if (outer.width() != TwipsToPixels(m_outer.Width))
            m_outer.Width = PixelsToTwips(outer.width());
        if (outer.height() != TwipsToPixels(m_outer.Height))
            m_outer.Height = PixelsToTwips(outer.height());
    }
    if (Resize)
        Resize();
}

bool Form::WindowClosing()
{
    bool cancel = false;
    if (QueryUnload)
        QueryUnload(cancel);
    if (cancel)
        return false;
    if (Unload)
        Unload();
    return true;
}

void Form::WindowHidden()
{
    if (m_modalLoop)
        m_modalLoop->quit();
}

void Form::WindowKeyPressed(int keyCode, int shift)
{
    if (KeyDown)
        KeyDown(keyCode, shift);
}

void Form::Show()
{
    if (!m_window->isVisible()) {
        m_window->show();
        return;
    }
    m_window->raise();
    m_window->activateWindow();
}

void Form::ShowModal()
{
    if (m_modalLoop)
        return;
    m_window->setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    m_modalLoop = &loop;
    // A handler that ran inside the loop may have destroyed the form; its
    // destructor ended the loop, and nothing of it may be touched after.
    const std::weak_ptr<const void> life = m_life;
    if (m_window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (life.expired())
        return;
    m_modalLoop = nullptr;
    m_window->hide();
    m_window->setWindowModality(Qt::NonModal);
}

void Form::Hide()
{
    m_window->hide();
}

void Form::Close()
{
    m_window->close();
}

bool Form::IsShown() const
{
    return m_window->isVisible();
}

} // namespace tarnwick

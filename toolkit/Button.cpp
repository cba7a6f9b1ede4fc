#include "toolkit/Button.h"

#include "toolkit/KeyCodes.h"
#include "toolkit/PressAsClick.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace tarnwick {

namespace {

int MouseButtonFromQt(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton: return RightButton;
    case Qt::MiddleButton: return MiddleButton;
    default: return LeftButton;
    }
}

// Reports every mouse release over it, whichever button, as well as clicks.
class PushButton final : public QPushButton {
public:
    PushButton(QWidget* parent, Button& owner) : QPushButton(parent), m_owner(owner) {}

protected:
    // Space and Return press the button as the left mouse button does, with
    // the shift state of the key, so a button that acts on the mouse's
    // release (Paste) works from the keyboard, Shift included.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!IsPressKey(event))
            return QPushButton::keyPressEvent(event);
        if (event->isAutoRepeat() || !isEnabled())
            return;
        const QPointF centre = QRectF(rect()).center();
        const QPointF global = mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, event->modifiers());
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                            event->modifiers());
        QCoreApplication::sendEvent(this, &press);
        QCoreApplication::sendEvent(this, &release);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!IsPressKey(event))
            QPushButton::keyReleaseEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool inside = rect().contains(event->position().toPoint());
        const int button = MouseButtonFromQt(event->button());
        const int shift = ShiftStateFromQt(event->modifiers());
        QPushButton::mouseReleaseEvent(event);
        if (inside && isEnabled() && m_owner.MouseUp)
            m_owner.MouseUp(button, shift);
    }

private:
    static bool IsPressKey(const QKeyEvent* event)
    {
        const int key = event->key();
        return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    }

    Button& m_owner;
};

// Assistive technology presses a button as the left mouse button does.
QAccessibleInterface* PushButtonFactory(const QString&, QObject* object)
{
    if (auto* button = dynamic_cast<PushButton*>(object))
        return new PressAsClickAccessible(button);
    return nullptr;
}

// Room the push button's frame leaves for its caption, in pixels either side.
constexpr int CaptionMargin = 3;

} // namespace

QString WrapCaptionAtBlanks(const QString& caption, const QFontMetricsF& metrics, qreal room)
{
    if (!caption.contains(QLatin1Char(' ')) || metrics.horizontalAdvance(caption) <= room)
        return caption;
    // Letters spaced apart are there to stand one above another.
    const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > 1 && std::all_of(words.begin(), words.end(), [](const QString& w) { return w.size() == 1; }))
        return words.join(QLatin1Char('\n'));
    // Words with the blanks before each as the caption has them: a row
    // takes the next word with its blanks when the whole still fits.
    QStringList rows;
    QString row;
    qsizetype at = 0;
    while (at < caption.size()) {
        qsizetype wordStart = at;
        while (wordStart < caption.size() && caption.at(wordStart) == QLatin1Char(' '))
            ++wordStart;
        if (wordStart == caption.size())
            break;
        qsizetype wordEnd = wordStart;
        while (wordEnd < caption.size() && caption.at(wordEnd) != QLatin1Char(' '))
            ++wordEnd;
        const QString word = caption.mid(wordStart, wordEnd - wordStart);
        const QString longer = row + caption.mid(at, wordStart - at) + word;
        if (row.isEmpty()) {
            row = word;
        } else if (metrics.horizontalAdvance(longer) <= room) {
            row = longer;
        } else {
            rows << row;
            row = word;
        }
        at = wordEnd;
    }
    if (!row.isEmpty())
        rows << row;
    return rows.join(QLatin1Char('\n'));
}

std::string SpokenCaption(const std::string& caption)
{
    const QStringList words = QString::fromStdString(caption).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Letters spaced apart to stand one above another spell one word; it
    // is read as that word rather than letter by letter.
    const bool spaced = words.size() > 1
                        && std::all_of(words.begin(), words.end(), [](const QString& w) { return w.size() == 1; });
    if (!spaced)
        return words.join(QLatin1Char(' ')).toStdString();
    const QString word = words.join(QString());
    return (word.left(1).toUpper() + word.mid(1).toLower()).toStdString();
}

Button::Button(Container& parent, const std::string& caption, bool graphical)
    : Control(new PushButton(parent.Widget(), *this))
    , m_caption(caption)
    , m_graphical(graphical)
{
    static const bool installed = [] {
        QAccessible::installFactory(PushButtonFactory);
        return true;
    }();
    (void)installed;
    auto* button = static_cast<QPushButton*>(Widget());
    ShowCaption();
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this] {
        if (Click)
            Click();
    });
}

void Button::SetCaption(const std::string& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    ShowCaption();
}

std::string Button::ShownCaption() const
{
    if (!Widget())
        return m_caption;
    return static_cast<QPushButton*>(Widget())->text().toStdString();
}

void Button::BoundsChanged()
{
    ShowCaption();
}

void Button::ShowCaption()
{
    auto* button = static_cast<QPushButton*>(Widget());
    if (!button)
        return;
    const QString caption = QString::fromStdString(m_caption);
    const qreal room = button->width() - 2 * CaptionMargin;
    button->setText(room > 0 ? WrapCaptionAtBlanks(caption, QFontMetricsF(button->font()), room) : caption);
    // Named as the caption reads, unless the program named it.
    if (AccessibleName().empty())
        button->setAccessibleName(QString::fromStdString(SpokenCaption(m_caption)));
}

void Button::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (Widget())
        Widget()->setEnabled(Enabled());
}

void Button::SetHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (Widget())
        Widget()->setEnabled(Enabled());
}

void Button::SetBackColor(Colour colour)
{
    if (colour == m_backColor)
        return;
    m_backColor = colour;
    if (!m_graphical || !Widget())
        return;
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Button, ToQColor(colour));
    Widget()->setPalette(palette);
}

} // namespace tarnwick

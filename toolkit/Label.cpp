/*
 * Wraps a word-wrapping plain-text QLabel; caption, font, colours and alignment are kept in fields
 * and pushed to the widget on each change. Captions in the Marlett font go through ShownCaption's
 * symbol mapping, so a change of caption or of font redraws the text through it. SetActsAsButton
 * marks the widget with a property that a process-wide accessibility factory looks for, so the
 * widget gets a button interface. Its focus then depends on the tab stop and on having a caption
 * or a name.
 */
#include "toolkit/Label.h"

#include "toolkit/ClickLabel.h"
#include "toolkit/PressAsClick.h"

#include <QAccessible>
#include <QLabel>

namespace tarnwick {

namespace {

// The symbol font that draws window glyphs exists only on Windows; its
// letters are shown as the Unicode symbols they stand for.
QString ShownCaption(const std::string& caption, const tarnwick::Font& font)
{
    QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    if (font.Name != "Marlett")
        return text;
    QString shown;
    for (const QChar letter : text) {
        switch (letter.unicode()) {
        case 'r': shown += QChar(0x2715); break; // close cross
        case '0': shown += QChar(0x2013); break; // minimize
        case '1': shown += QChar(0x25A1); break; // maximize
        case '3': shown += QChar(0x25C2); break; // arrows
        case '4': shown += QChar(0x25B8); break;
        case '5': shown += QChar(0x25B4); break;
        case '6': shown += QChar(0x25BE); break;
        case 'a': shown += QChar(0x2713); break; // check mark
        default: shown += letter; break;
        }
    }
    return shown;
}

// SetActsAsButton sets this property on a label's widget; the factory below tells such widgets
// from all others by it.
const char* const ButtonProperty = "tarnwickActsAsButton";

QAccessibleInterface* LabelButtonFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Returning null for any other object lets Qt make the interface it otherwise would.
    if (widget && widget->property(ButtonProperty).toBool())
        return new PressAsClickAccessible(widget);
    return nullptr;
}

} // namespace

Label::Label(Container& parent, const std::string& caption)
    : Control(new ClickLabel<Label>(parent.Widget(), *this))
    , m_caption(caption)
{
    auto* label = static_cast<QLabel*>(Widget());
    // Plain text, so a caption is never read as rich text markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(ShownCaption(caption, m_font));
    label->setFont(ToQFont(m_font));
    ApplyColours();
}

void Label::SetCaption(const std::string& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (auto* label = static_cast<QLabel*>(Widget()))
        label->setText(ShownCaption(caption, m_font));
    // Whether the label takes focus depends on its caption being empty, so a label acting as a
    // button checks again.
    if (m_actsAsButton)
        ApplyFocus();
}

void Label::ApplyFocus()
{
    // Example: with a tab stop, an empty caption and an empty accessible name give NoFocus, and
    // setting either the caption or the name gives StrongFocus; without a tab stop it is always
    // NoFocus.
    if (QWidget* widget = Widget())
        widget->setFocusPolicy(m_tabStop && !(m_caption.empty() && AccessibleName().empty()) ? Qt::StrongFocus
                                                                                             : Qt::NoFocus);
}

void Label::SetAlignment(Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    auto* label = static_cast<QLabel*>(Widget());
    if (!label)
        return;
    // Right and Center map to their Qt flags and anything else to left; the text always hangs from
    // the top.
    const Qt::Alignment horizontal = alignment == Alignment::Right ? Qt::AlignRight
                                     : alignment == Alignment::Center ? Qt::AlignHCenter
                                                                      : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
}

void Label::SetTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    ApplyColours();
}

void Label::SetBackColor(Colour colour)
{
    if (colour == m_backColor)
        return;
    m_backColor = colour;
    ApplyColours();
}

void Label::SetForeColor(Colour colour)
{
    if (colour == m_foreColor)
        return;
    m_foreColor = colour;
    ApplyColours();
}

void Label::SetFont(const tarnwick::Font& font)
{
    if (font == m_font)
        return;
    m_font = font;
    if (auto* label = static_cast<QLabel*>(Widget())) {
        label->setFont(ToQFont(font));
        // The text is set again because the Marlett mapping depends on the font's name.
        label->setText(ShownCaption(m_caption, font));
    }
}

void Label::SetActsAsButton(const std::string& name, bool tabStop)
{
    // A function-local static, so the factory is installed once in the process, when the first
    // label is made into a button.
    static const bool installed = [] {
        QAccessible::installFactory(LabelButtonFactory);
        return true;
    }();
    (void)installed;
    m_actsAsButton = true;
    m_tabStop = tabStop;
    if (QWidget* widget = Widget()) {
        widget->setProperty(ButtonProperty, true);
        widget->setCursor(Qt::PointingHandCursor);
        // Qt may already have made the label's plain interface (changes to
        // a widget are announced through it); drop it so that the next look
        // gets the button's.
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        // An interface that is already a button is kept.
        if (made && made->role() != QAccessible::Button)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    // The name is set before ApplyFocus, which reads it.
    SetAccessibleName(name);
    // Reached with Tab, pressed with Space or Return; or never focused.
    ApplyFocus();
}

void Label::ApplyColours()
{
    QWidget* widget = Widget();
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(m_foreColor));
    palette.setColor(QPalette::Window, ToQColor(m_backColor));
    widget->setPalette(palette);
    // A transparent label fills no background, so what lies behind it shows and the Window colour
    // goes unused.
    widget->setAutoFillBackground(!m_transparent);
}

} // namespace tarnwick

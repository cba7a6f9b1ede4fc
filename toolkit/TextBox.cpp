/*
 * Keeps a multi-line plain text editor and a byte-string copy of its text in step. SetText
 * converts CR LF to LF for the widget. UserEdited, run on each change, converts LF back to CR LF
 * in the stored copy. m_setting marks the program's own changes so they do not overwrite the
 * stored text.
 */
#include "toolkit/TextBox.h"

#include <QPlainTextEdit>

namespace tarnwick {

TextBox::TextBox(Container& parent, const std::string& text)
    : Control(new QPlainTextEdit(parent.Widget()))
{
    auto* edit = static_cast<QPlainTextEdit*>(Widget());
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QObject::connect(edit, &QPlainTextEdit::textChanged, [this] { UserEdited(); });
    SetText(text);
}

void TextBox::SetText(const std::string& text)
{
    m_text = text;
    auto* edit = static_cast<QPlainTextEdit*>(Widget());
    if (!edit)
        return;
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // setPlainText emits textChanged. With m_setting raised, UserEdited skips it, so m_text keeps
    // "a\r\nb" exactly as set while "a\nb" is shown.
    m_setting = true;
    edit->setPlainText(shown);
    m_setting = false;
}

void TextBox::SetLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (auto* edit = static_cast<QPlainTextEdit*>(Widget()))
        edit->setReadOnly(locked);
}

void TextBox::SetFont(const tarnwick::Font& font)
{
    if (font == m_font)
        return;
    m_font = font;
    if (Widget())
        Widget()->setFont(ToQFont(font));
}

void TextBox::SetBordered(bool bordered)
{
    if (bordered == m_bordered)
        return;
    m_bordered = bordered;
    if (auto* edit = static_cast<QPlainTextEdit*>(Widget()))
        edit->setFrameShape(bordered ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TextBox::UserEdited()
{
    if (m_setting)
        return;
    auto* edit = static_cast<QPlainTextEdit*>(Widget());
    QString text = edit->toPlainText();
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    m_text = text.toStdString();
}

} // namespace tarnwick

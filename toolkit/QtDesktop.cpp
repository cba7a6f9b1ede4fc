#include "toolkit/QtDesktop.h"

#include "common/PlatformError.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>

namespace tarnwick {

namespace {
QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

MsgResult QtDesktop::MsgBox(const std::string& prompt, MsgButtons buttons, const std::string& title)
{
    QMessageBox box;
    box.setWindowTitle(FromUtf8(title.empty() ? std::string(DefaultTitle) : title));
    box.setText(FromUtf8(prompt));
    if (buttons == MsgButtons::YesNo) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
    }
    if (buttons == MsgButtons::YesNoCancel) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        return answer == QMessageBox::Yes ? MsgResult::Yes : answer == QMessageBox::No ? MsgResult::No : MsgResult::Cancel;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgResult::Ok;
}

std::string QtDesktop::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(nullptr, FromUtf8(title.empty() ? std::string(DefaultTitle) : title),
                                               FromUtf8(prompt), QLineEdit::Normal, FromUtf8(defaultText), &ok);
    return ok ? text.toStdString() : std::string();
}

void QtDesktop::Launch(const std::string& program, const std::vector<std::string>& arguments, WindowStyle)
{
    // The desktop places new windows itself; the style has no portable
    // meaning here and is left to the launched program.
    QStringList list;
    for (const std::string& argument : arguments)
        list << FromUtf8(argument);
    if (program.empty() || !QProcess::startDetached(FromUtf8(program), list))
        throw PlatformError(53, "File not found");
}

void QtDesktop::Beep()
{
    QApplication::beep();
}

void QtDesktop::EndProgram()
{
    // Every long piece of work runs as a job the windows have stopped and
    // joined by now, so nothing waits on the stack: the event loop returns
    // (a dialog's loop with it) and the program ends from main in order.
    QCoreApplication::exit(0);
}

} // namespace tarnwick

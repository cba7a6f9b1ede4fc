#pragma once

#include <QObject>
#include <QWidget>

class QEvent;

namespace tarnwick {

class Form;

// The Qt window behind a form; it reports what happens to it back to the form.
class FormWindow final : public QWidget {
public:
    explicit FormWindow(Form& form) : m_form(form) {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Form& m_form;
};

// Sees the keys pressed anywhere in the form before its controls do.
class KeyPreviewFilter final : public QObject {
public:
    explicit KeyPreviewFilter(Form& form) : m_form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form& m_form;
    const QEvent* m_lastEvent = nullptr;
};

} // namespace tarnwick

#pragma once

#include <QColor>
#include <QLine>
#include <QWidget>

namespace tarnwick {

// The widget behind the toolkit's drawn controls (shapes and lines). Qt's
// standard widget accessibility names it after the control.
class Drawing final : public QWidget {
public:
    enum class Kind { Rectangle, Line };
    Drawing(QWidget* parent, Kind kind);

    QColor fill;
    QColor border;
    bool filled = false;
    bool bordered = true;
    QLine line;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind m_kind;
};

} // namespace tarnwick

#pragma once

#include "toolkit/longtext/LongTextLayout.h"
#include "toolkit/longtext/LongTextStore.h"

#include <QAbstractScrollArea>

class QMenu;

namespace tarnwick {

class LongTextBox;

// The widget behind a LongTextBox: wraps the lines at its width, paints the
// rows in sight, moves the caret by rows and turns keys, mouse, the context
// menu and the clipboard into edits of the box's text.
class LongTextView final : public QAbstractScrollArea {
public:
    using Place = TextPlace;
    using RowPlace = LongTextLayout::RowPlace;

    LongTextView(QWidget* parent, LongTextBox& box);

    LongTextBox& Box() const { return m_box; }
    LongTextLayout& Layout() { return m_layout; }

    // The text was set anew, lines were replaced, or the font changed.
    void TextSet();
    void LinesReplaced(std::size_t from, std::size_t removed, std::size_t inserted);
    void FontChanged();
    // Scrolls so that the caret's row, or a place's, is in sight.
    void ShowCaret();
    void ShowPlace(Place place);
    // The first row in sight.
    RowPlace Top() const { return m_top; }
    int VisibleRows() const;

    // Where a character is drawn, in the view's coordinates (empty when out
    // of sight), and the place nearest a point of the view.
    QRect CharacterRect(Place place);
    Place PlaceAtPoint(QPoint point);

    // The commands of the keys and the context menu.
    void Undo();
    void Redo();
    void CutSelection();
    void CopySelection();
    void Paste();
    void DeleteSelection();
    void SelectAll();
    // The context menu as it stands now; the caller owns it.
    QMenu* CreateContextMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    qreal LineHeight() const;
    RowPlace RowOf(Place place);
    void SyncScrollBar();
    void ApplyWidth();
    void Move(Place place, bool keepAnchor, bool keepGoal = false);
    // Puts typed or pasted text in place of the selection, when the box is not locked.
    void Type(const std::string& text);
    void PaintRow(QPainter& painter, RowPlace row, qreal top, Place from, Place to);

    LongTextBox& m_box;
    LongTextLayout m_layout;
    RowPlace m_top;
    qreal m_goalX = -1; // where Up and Down aim, kept across rows
    // False until the box has made its text: a widget shown on a form
    // already on screen is resized while the box is still being made.
    bool m_ready = false;
};

} // namespace tarnwick

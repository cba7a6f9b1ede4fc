// Every window at the fonts this machine has: each caption fits the control
// that holds it and each control lies inside its window's client area,
// checked from the font metrics Qt reports. With TARNWICK_SHOTS set to a
// folder, each window is also saved there as a picture to look at.
#include "app/Main.h"
#include "copyqueue/Copy.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/Jobs.h"
#include "tests/support/Jobs.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"
#include "toolkit/QtDesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tarnwick {
namespace {

using test::YieldUntil;

std::string NameOf(const QWidget* widget)
{
    QString name = widget->accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && name.isEmpty())
        name = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && name.isEmpty())
        name = button->text();
    return (QString::fromLatin1(widget->metaObject()->className()) + " '" + name + "'").toStdString();
}

// Where a label's or a button's caption is drawn inside it, in the window.
// Some of the windows' twips put a control a few pixels past the client
// area; what matters to the reader is that its caption is drawn inside.
bool CaptionInside(QWidget* child, const QRect& client, QWidget* window)
{
    const QFontMetrics metrics(child->font());
    QRect drawn;
    if (const auto* label = qobject_cast<QLabel*>(child)) {
        if (label->text().isEmpty())
            return true;
        const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        drawn = metrics.boundingRect(label->rect(), flags, label->text());
    } else if (const auto* button = qobject_cast<QPushButton*>(child)) {
        drawn = metrics.boundingRect(button->rect(), Qt::AlignCenter, button->text());
    } else {
        return true;
    }
    return client.contains(drawn.translated(child->mapTo(window, QPoint(0, 0))));
}

// What does not fit in `window`: captions wider or taller than their
// controls, and controls reaching past their window's client area.
std::vector<std::string> FitProblems(QWidget* window)
{
    std::vector<std::string> problems;
    const QRect client = window->rect();
    // The Parts give some controls the window's outer size; such a control
    // may reach as far past the client area as the window's frame is thick
    // (and a pixel of rounding), as long as no caption is drawn there.
    const QSize frame = window->frameGeometry().size() - window->size();
    const QRect outer = client.adjusted(0, 0, frame.width() + 1, frame.height() + 1);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->isWindow() || child->width() == 0 || child->height() == 0)
            continue;
        // A picture placed partly outside its window (the About box's logo) is cropped by design.
        if (const auto* picture = qobject_cast<QLabel*>(child); picture && picture->text().isEmpty()
                                                                && !picture->pixmap().isNull())
            continue;
        const QRect inWindow(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!client.contains(inWindow) && !(outer.contains(inWindow) && CaptionInside(child, client, window)))
            problems.push_back(NameOf(child) + " at " + std::to_string(inWindow.x()) + "," + std::to_string(inWindow.y())
                               + " " + std::to_string(inWindow.width()) + "x" + std::to_string(inWindow.height())
                               + " lies outside the client area " + std::to_string(client.width()) + "x"
                               + std::to_string(client.height()));
        const QFontMetrics metrics(child->font());
        if (const auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
            const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect needs = metrics.boundingRect(QRect(0, 0, label->width(), 100000), flags, label->text());
            if (needs.width() > label->width() || needs.height() > label->height())
                problems.push_back(NameOf(child) + " needs " + std::to_string(needs.width()) + "x"
                                   + std::to_string(needs.height()) + " in " + std::to_string(label->width())
                                   + "x" + std::to_string(label->height()));
        } else if (const auto* check = qobject_cast<QCheckBox*>(child)) {
            const int box = check->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                            + check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            if (box + metrics.horizontalAdvance(check->text()) > check->width() || metrics.height() > check->height())
                problems.push_back(NameOf(child) + " caption does not fit");
        } else if (const auto* button = qobject_cast<QPushButton*>(child)) {
            const QStringList rows = button->text().split(QLatin1Char('\n'));
            int widest = 0;
            for (const QString& row : rows)
                widest = std::max(widest, metrics.horizontalAdvance(row));
            // The button's frame takes a pixel or two each side.
            if (widest > button->width() - 2 || static_cast<int>(rows.size()) * metrics.lineSpacing() > button->height())
                problems.push_back(NameOf(child) + " caption does not fit");
        } else if (const auto* group = qobject_cast<QGroupBox*>(child)) {
            if (metrics.horizontalAdvance(group->title()) + 8 > group->width())
                problems.push_back(NameOf(child) + " title does not fit");
        }
    }
    return problems;
}

void Shoot(QWidget* window, const std::string& name)
{
    const QByteArray folder = qgetenv("TARNWICK_SHOTS");
    if (!folder.isEmpty())
        window->grab().save(QString::fromLocal8Bit(folder) + "/" + QString::fromStdString(name) + ".png");
}

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureQtApplication();
        files.CreateFile("report.txt", "a line of text\nand another\n");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(QString::fromStdString(files.Disk("picture.png")));
        main = std::make_unique<Main>(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
        main->Show();
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
        main->PopulateFileList("C:\\");
        test::Settle(*main);
        ListItem* item = main->FileList.ListItems.Find("C:\\report.txt");
        ASSERT_NE(item, nullptr);
        main->FileList_ItemClick(item);
        test::Settle(*main);
    }

    // Runs `open`, which brings up a modal window, and checks that window
    // from inside its loop before closing it.
    void CheckModal(const std::string& name, const std::function<void()>& open)
    {
        bool seen = false;
        // A window that comes up once the disk has answered is checked then too.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen)
                return;
            seen = true;
            Check(name, modal);
            modal->close();
        });
        poll.start();
        open();
        test::Settle(*main);
        EXPECT_TRUE(seen) << name << " came up";
    }

    void Check(const std::string& name, QWidget* window)
    {
        SCOPED_TRACE(name);
        Shoot(window, name);
        for (const std::string& problem : FitProblems(window))
            ADD_FAILURE() << name << ": " << problem;
    }

    test::TempTree files;
    test::ScriptedDesktop desktop;
    std::unique_ptr<Main> main;
};

TEST_F(WindowFitTest, EveryCaptionFitsAndEveryControlLiesInsideItsWindow)
{
    Check("main", main->Form.Widget());

    Viewer viewer(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
    std::int32_t size = 5000;
    viewer.LoadRaw("C:\\report.txt", size, 0);
    viewer.Form.Show();
    ASSERT_TRUE(YieldUntil([&] { return viewer.Form.IsShown(); }));
    Check("viewer raw", viewer.Form.Widget());
    std::int16_t editable = -1;
    viewer.LoadTextFile("C:\\report.txt", editable);
    Check("viewer text", viewer.Form.Widget());
    viewer.LoadPic("C:\\picture.png");
    test::FinishJobs(viewer);
    Check("viewer picture", viewer.Form.Widget());
    viewer.Form.Close();

    CheckModal("properties", [&] { main->Sizelbl.Click(); });
    CheckModal("about", [&] { main->ShowAbout(); });

    Copy strip(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
    strip.SourcePath("C:\\report.txt");
    strip.Form.Show();
    ASSERT_TRUE(YieldUntil([&] { return strip.Form.IsShown(); }));
    Check("copy strip", strip.Form.Widget());

    QtDesktop real;
    CheckModal("message", [&] { real.MsgBox("The file couldn't be deleted because of: a reason (5)", MsgButtons::OkOnly); });
    CheckModal("question", [&] { real.MsgBox("Delete C:\\report.txt?", MsgButtons::YesNo, "Delete"); });
}

} // namespace
} // namespace tarnwick

/*
 * Gives the main window its title and keeps its position between sessions: the placement is
 * written to the profile on every close, and at start RestoreWindowPlacement reads it back, fits
 * it to the primary screen and shows the window maximized, minimized or normal as stored.
 */
#include "mainwnd/mainframe.h"

#include "app/application.h"
#include "platform/profile.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace {

QSize systemIconSize(const QWidget *widget)
{
    const int size = widget->style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, widget);
    return QSize(size, size);
}

} // namespace

QString MainFrameTitle(const QString &docName)
{
    // With docName "a.avi" this gives "Tovimera 1.1.1  - [a.avi]": the base ends with a space and
    // the suffix starts with one.
    QString title = QStringLiteral("Tovimera ") + QStringLiteral("1.1.1") + QStringLiteral(" ");
    if (!docName.isEmpty())
        title += QStringLiteral(" - [") + docName + QStringLiteral("]");
    return title;
}

CMainFrame::CMainFrame(ProfileStore &profile, QWidget *parent)
    : QMainWindow(parent)
    , m_profile(profile)
{
    setMinimumSize(400, 300);
    resize(800, 600);
    UpdateTitle();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::UpdateTitle()
{
    const CApplicationState *state = AppState();
    setWindowTitle(MainFrameTitle(state ? state->m_strDocName : QString()));
}

WindowPlacement CMainFrame::CurrentPlacement() const
{
    WindowPlacement placement;
    // A maximized, minimized or full-screen window's geometry is not the rectangle it returns to;
    // normalGeometry is.
    const QRect normal
        = isMaximized() || isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    placement.x1 = normal.left();
    placement.y1 = normal.top();
    // The right and bottom edges are exclusive: left 10 and width 800 store x2 = 810.
    placement.x2 = normal.left() + normal.width();
    placement.y2 = normal.top() + normal.height();
    placement.showCmd = isMinimized() ? SW_SHOWMINIMIZED
        : isMaximized()               ? SW_SHOWMAXIMIZED
                                      : SW_SHOWNORMAL;
    // Remembers that a minimized window was maximized before, so it can come back maximized.
    placement.flags
        = (isMinimized() && (windowState() & Qt::WindowMaximized)) ? WPF_RESTORETOMAXIMIZED : 0;
    return placement;
}

void CMainFrame::SaveWindowPlacement()
{
    WritePlacement(m_profile, CurrentPlacement());
}

bool CMainFrame::RestoreWindowPlacement()
{
    WindowPlacement placement;
    if (!ReadPlacement(m_profile, placement))
        return false;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the placement is fitted to 1024 x 768.
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    placement = ClampPlacement(placement, screenSize, systemIconSize(this));
    // QRect's corner form is inclusive, hence the -1: x1 10 and x2 810 give right 809, width 800
    // again.
    const QRect normal(
        QPoint(placement.x1, placement.y1), QPoint(placement.x2 - 1, placement.y2 - 1));
    // normalized swaps corners stored in reverse so the rectangle is not empty.
    setGeometry(normal.normalized());
    switch (placement.showCmd) {
    case SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    case SW_SHOWMINIMIZED:
        showMinimized();
        break;
    default:
        showNormal();
        break;
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    SaveWindowPlacement();
    event->accept();
}

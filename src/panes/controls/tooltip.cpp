/*
 * Implements the program's tool-tip box: a read-only, unfocusable plain-text edit with upper-cased
 * text, shown once a named timer has ticked a set number of times. The application holds two of
 * them, one for the frame and one for the file list. InstallTimerCallbacks routes each named
 * timer's ticks to one of them, and the tick handler shows the box when its count is reached. The
 * file tip places itself near the mouse through FileToolTipPosition, using the main frame's column
 * and area sizes. Hide ends the timer, resets the count and repaints the part of the file list the
 * box covered.
 */
#include "panes/controls/tooltip.h"

#include "app/tovimeraapp.h"
#include "base/namedtimer.h"
#include "panes/controls/statusrules.h"
#include "panes/mainwnd/mainframe.h"
#include "panes/mainwnd/panes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

CToolTip::CToolTip(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setVisible(false);
    setReadOnly(true);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    setFocusPolicy(Qt::NoFocus);
    QPalette colors = palette();
    // Shown disabled (it takes no input) but drawn in its normal colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setColor(group, QPalette::Base, ToQColor(kEraseColor));
        colors.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(colors);
    setBackgroundVisible(false);
}

CToolTip::~CToolTip()
{
    if (m_pTimer) {
        KillNamedTimer(m_pTimer);
        m_pTimer = nullptr;
    }
}

bool CToolTip::Create(QWidget *parent)
{
    setParent(parent);
    setVisible(false);
    setFont(QApplication::font());
    m_pTimer = nullptr;
    return true;
}

void CToolTip::Show()
{
    show();
    raise();
    setEnabled(false);
}

void CToolTip::Hide()
{
    if (m_pTimer) {
        KillNamedTimer(m_pTimer);
        m_pTimer = nullptr;
    }
    // Zeroing the count makes the next delay start again from the first tick.
    m_nTicks = 0;
    if (!isVisible())
        return;
    // The area is read before hiding and mapped from the parent's coordinates into the file
    // view's. Only that part of the list is repainted.
    const QRect area = geometry();
    hide();
    CTovimeraApp *app = theApp();
    if (app && app->m_pFileView && parentWidget()) {
        const QPoint topLeft
            = app->m_pFileView->mapFromGlobal(parentWidget()->mapToGlobal(area.topLeft()));
        const QRect inList(topLeft, area.size());
        app->m_pFileView->update(inList);
    }
}

void CToolTip::SetWindowText(const QString &text)
{
    // The text is upper-cased and its Windows line breaks become '\n'; GetWindowText turns them
    // back, so "a\r\nb" reads back as "A\r\nB".
    QString plain = text.toUpper();
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(plain);
}

QString CToolTip::GetWindowText() const
{
    QString text = toPlainText();
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

int CToolTip::GetLineCount() const
{
    // The box's own width: the viewport of a hidden box is laid out only when it shows.
    const int width = std::max(1, this->width() - 2 * frameWidth());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font());
        QTextOption option;
        // Lines wrap at word boundaries, and a word wider than the line is broken inside it.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int blockLines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++blockLines;
        }
        layout.endLayout();
        // An empty block still takes one line, and an empty document counts as one: text
        // "AB\n\nCD" that fits the width gives 3.
        lines += std::max(1, blockLines);
    }
    return std::max(1, lines);
}

void CToolTip::OnFrameTick()
{
    ++m_nTicks;
    // The box shows only on the first tick; later ticks just raise the count.
    if (m_nTicks == kFrameToolTipShowTick)
        Show();
}

void CToolTip::OnFileTick()
{
    ++m_nTicks;
    // The file tip waits for the fifth tick, and it does nothing while the file view's m_editing
    // is set.
    if (m_nTicks != kFileToolTipShowTick)
        return;
    CTovimeraApp *app = theApp();
    CFileView *fileView = app ? app->m_pFileView : nullptr;
    if (!fileView || fileView->m_editing)
        return;
    const int height = ToolTipHeight(GetLineCount());
    const QPoint mouse = fileView->mapFromGlobal(QCursor::pos());
    int fileColumn = fileView->width();
    int browseHeight = fileView->height();
    // Without a main frame, the file view's own width and height are used.
    if (app->m_pMainFrame) {
        fileColumn = app->m_pMainFrame->FileColumnWidth();
        browseHeight = app->m_pMainFrame->BrowseAreaHeight();
    }
    const QPoint at = FileToolTipPosition(mouse, fileColumn, browseHeight, height);
    setGeometry(at.x(), at.y(), kFileToolTipWidth, height);
    Show();
}

void CToolTip::InstallTimerCallbacks()
{
    // Each callback looks up its tool-tip through the application on every tick, so a tool-tip not
    // yet made, or cleared from the application, is skipped.
    SetNamedTimerCallback(IDT_FRAMETOOLTIP, [] {
        CTovimeraApp *app = theApp();
        if (app && app->m_pFrameToolTip)
            app->m_pFrameToolTip->OnFrameTick();
    });
    SetNamedTimerCallback(IDT_FILETOOLTIP, [] {
        CTovimeraApp *app = theApp();
        if (app && app->m_pFileToolTip)
            app->m_pFileToolTip->OnFileTick();
    });
}

void CToolTip::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse moves over the box are accepted here, so they do not pass on to its parent.
    event->accept();
}

void CToolTip::paintEvent(QPaintEvent *event)
{
    {
        // The background erase, then the text on the control-colour brush.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), ToQColor(kEraseColor));
        const QFontMetrics metrics(font());
        const int lines = GetLineCount();
        // Example: 3 lines at a line spacing of 15 fill the top 45 pixels with the brush, and the
        // erase colour shows below. The base class then draws the text over both fills.
        painter.fillRect(
            QRect(0, 0, viewport()->width(), lines * metrics.lineSpacing()), ToQColor(kBrushColor));
    }
    QPlainTextEdit::paintEvent(event);
}

/*
 * A status bar that keeps pane records (id, text, style, measured text width) and colour records
 * in vectors indexed alike, sized by SetIndicators; until it succeeds the per-index setters do
 * nothing. Pane rectangles are computed afresh from the bar's size and the text widths on each
 * request and serve painting, hit tests and the placing of the progress and Cancel controls over
 * the first pane. Each paint first resets pane backgrounds from the player's media state, unless
 * InvalidateNoErase came just before, then draws everything into an off-screen pixmap copied to
 * the widget at once. Left clicks on the drawn grip start a system resize; left clicks while a
 * video is loaded go no further, and on the fifth pane they toggle the time and frame stamps.
 */
#include "panes/controls/colorstatusbar.h"

#include "app/tovimeraapp.h"
#include "base/resource.h"
#include "base/settings.h"
#include "base/strings.h"
#include "panes/mainwnd/panes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

CColorStatusBar::CColorStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false); // drawn by the bar itself
    // paintEvent covers the whole widget with its pixmap, so nothing needs clearing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Menu prompts show in the first pane while they last.
    connect(this, &QStatusBar::messageChanged, this, [this] { update(); });
}

CColorStatusBar::~CColorStatusBar() = default;

bool CColorStatusBar::SetIndicators(const std::vector<int> &ids)
{
    m_ids = ids;
    // Every pane goes back to empty text, normal style and zero width; a separator only gets the
    // stretch style.
    m_panes.assign(ids.size(), Pane());
    const QFontMetrics metrics(font());
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == ID_SEPARATOR) {
            m_panes[i].style = SBPS_STRETCH;
            continue;
        }
        const QString text = LoadString(static_cast<unsigned>(ids[i]));
        // An id without a string stops here with false; m_ids and m_panes are already replaced,
        // the colour records not.
        if (text.isEmpty())
            return false;
        m_panes[i].textWidth = metrics.horizontalAdvance(text);
    }
    // Every pane starts with the same colours, built from the menu colours and the bar's font.
    m_colors.assign(ids.size(),
        DefaultPaneColors(GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENUTEXT), font()));
    updateGeometry();
    update();
    return true;
}

int CColorStatusBar::CommandToIndex(int id) const
{
    // The first pane with the id wins; -1 when none has it.
    for (size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] == id)
            return static_cast<int>(i);
    }
    return -1;
}

void CColorStatusBar::SetPaneText(int index, const QString &text, bool update)
{
    if (index < 0 || index >= GetCount())
        return;
    m_panes[static_cast<size_t>(index)].text = text;
    if (update)
        repaint(GetItemRect(index));
}

QString CColorStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetCount())
        return QString();
    return m_panes[static_cast<size_t>(index)].text;
}

void CColorStatusBar::SetPaneStyle(int index, unsigned style)
{
    if (index < 0 || index >= GetCount())
        return;
    m_panes[static_cast<size_t>(index)].style = style;
    update(GetItemRect(index));
}

unsigned CColorStatusBar::GetPaneStyle(int index) const
{
    if (index < 0 || index >= GetCount())
        return 0;
    return m_panes[static_cast<size_t>(index)].style;
}

PaneColors &CColorStatusBar::GetPaneColors(int index)
{
    // Outside the panes: a spare record, so that a wrong index changes nothing shown.
    static PaneColors spare;
    if (index < 0 || index >= static_cast<int>(m_colors.size()))
        return spare = PaneColors();
    return m_colors[static_cast<size_t>(index)];
}

void CColorStatusBar::SetTextColors(int index, COLORREF enabled, COLORREF disabled)
{
    if (index >= 0 && index < GetCount())
        m_colors[static_cast<size_t>(index)].SetTextColors(
            enabled, disabled, GetSysColor(COLOR_MENU));
}

void CColorStatusBar::SetBackColors(int index, COLORREF enabled, COLORREF disabled)
{
    if (index >= 0 && index < GetCount())
        m_colors[static_cast<size_t>(index)].SetBackColors(
            enabled, disabled, GetSysColor(COLOR_MENU));
}

void CColorStatusBar::InvalidateNoErase()
{
    // paintEvent skips OnEraseBkgnd once and then sets the flag back.
    m_bErase = false;
    update();
}

bool CColorStatusBar::GripShown() const
{
    const QWidget *frame = window();
    // The grip is drawn and usable only while the frame is not maximized.
    return !(frame && frame->isMaximized());
}

std::vector<QRect> CColorStatusBar::PaneRects() const
{
    std::vector<int> widths;
    widths.reserve(m_panes.size());
    for (const Pane &pane : m_panes)
        widths.push_back(pane.textWidth);
    return StatusPaneRects(width(), height(), widths, GripShown());
}

QRect CColorStatusBar::GetItemRect(int index) const
{
    const std::vector<QRect> rects = PaneRects();
    return index >= 0 && index < static_cast<int>(rects.size()) ? rects[static_cast<size_t>(index)]
                                                                : QRect();
}

void CColorStatusBar::SetProgressControl(QWidget *control)
{
    m_progress = control;
    PlaceControls();
}

void CColorStatusBar::SetCancelControl(QWidget *control)
{
    m_cancel = control;
    PlaceControls();
}

void CColorStatusBar::PlaceControls()
{
    QRect pane = GetItemRect(0);
    QRect progress = ProgressRect(pane, width());
    if (m_cancel) {
        // The Cancel stands right of the bar inside the first pane, never over the counts beside
        // it: where the pane is too narrow for both, the bar moves left to make room.
        const int room = m_cancel->sizeHint().width() + 3;
        // Example: the bar ends at 200, the Cancel needs 60 + 3 = 63 and the pane ends at 240; 263
        // > 240, so the pane's right edge goes to 177 and the bar is laid out again within it.
        if (progress.right() + room > pane.right()) {
            pane.setRight(pane.right() - room);
            progress = ProgressRect(pane, width());
        }
        m_cancel->setGeometry(progress.right() + 3, progress.top() - 1,
            m_cancel->sizeHint().width(), progress.height() + 2);
    }
    if (m_progress)
        m_progress->setGeometry(progress);
}

void CColorStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    PlaceControls();
    // Raised so that the panes drawn by the bar never cover the controls.
    if (m_progress)
        m_progress->raise();
    if (m_cancel)
        m_cancel->raise();
}

QSize CColorStatusBar::sizeHint() const
{
    // The preferred width is the grip plus, for each pane, its text width with the fixed extra and
    // gap.
    int width = kGripWidth;
    for (const Pane &pane : m_panes)
        width += pane.textWidth + kPaneExtra + kPaneGap;
    return QSize(width, fontMetrics().height() + 6 + kPaneTop);
}

QSize CColorStatusBar::minimumSizeHint() const
{
    // Zero minimum width lets the bar shrink while keeping its height.
    return QSize(0, sizeHint().height());
}

void CColorStatusBar::OnEraseBkgnd()
{
    const COLORREF menu = GetSysColor(COLOR_MENU);
    // Up to the first five panes go back to the menu colour in both states.
    for (int i = 0; i < std::min(5, GetCount()); ++i)
        SetBackColors(i, menu, menu);
    CTovimeraApp *app = theApp();
    const CPlayer *player = app ? app->m_pPlayer : nullptr;
    const Settings &settings = AppSettings();
    if (player && (player->IsImage() || player->IsVideo())) {
        // Panes 2 and 3 take the thumbnail tint of the media kind and pane 4 turns black; with
        // fewer panes SetBackColors ignores those indices.
        const COLORREF tint
            = player->IsImage() ? settings.thumbnail.imageColor : settings.thumbnail.videoColor;
        SetBackColors(2, tint, menu);
        SetBackColors(3, tint, menu);
    }
    SetBackColors(4, RGB(0, 0, 0), menu);
}

void CColorStatusBar::paintEvent(QPaintEvent *)
{
    if (m_bErase)
        OnEraseBkgnd();
    m_bErase = true;

    // The buffer is scaled by the device pixel ratio so that drawing stays sharp on high-density
    // screens.
    QPixmap buffer(size() * devicePixelRatioF());
    buffer.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(&buffer);
    painter.fillRect(rect(), ToQColor(GetSysColor(COLOR_BTNFACE)));

    const std::vector<QRect> rects = PaneRects();
    // Stops at the shorter of the pane and colour vectors.
    for (size_t i = 0; i < m_panes.size() && i < m_colors.size(); ++i) {
        QRect r = rects[i];
        const unsigned style = m_panes[i].style;
        // A pop-out pane draws its border with the highlight and shadow colours swapped against
        // the normal sunken border; no-border panes get none.
        if (style & SBPS_POPOUT)
            Draw3dRect(painter, r.x(), r.y(), r.width(), r.height(),
                GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        else if (!(style & SBPS_NOBORDERS))
            Draw3dRect(painter, r.x(), r.y(), r.width(), r.height(), GetSysColor(COLOR_BTNSHADOW),
                GetSysColor(COLOR_BTNHIGHLIGHT));
        // Set per pane for this paint only.
        m_bEnabled = !(style & SBPS_DISABLED);
        const PaneColors &colors = m_colors[i];
        // The fill and text stay inside the one-pixel border; a pane with nothing left inside is
        // skipped.
        r.adjust(1, 1, -1, -1);
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        painter.fillRect(r, ToQColor(m_bEnabled ? colors.backEnabled : colors.backDisabled));
        painter.save();
        // Clipped so that long text never spills into the next pane.
        painter.setClipRect(r);
        painter.setFont(colors.font);
        painter.setPen(ToQColor(m_bEnabled ? colors.textEnabled : colors.textDisabled));
        // The first pane shows a menu prompt while one is up.
        const QString text
            = i == 0 && !currentMessage().isEmpty() ? currentMessage() : m_panes[i].text;
        painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        painter.restore();
    }

    if (GripShown()) {
        const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        for (const GripLine &grip : SizeGripLines(width(), height())) {
            painter.setPen(QPen(ToQColor(grip.highlight ? highlight : shadow), 1));
            painter.drawLine(grip.line);
        }
    }
    painter.end();

    QPainter window(this);
    window.drawPixmap(0, 0, buffer);
}

void CColorStatusBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        // The drawn size grip resizes the frame like the system's own.
        if (GripShown() && point.x() >= width() - kGripWidth && point.y() >= height() - 17) {
            QWindow *handle = window()->windowHandle();
            // When the system resize cannot start, the press goes on to the handling below.
            if (handle && handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge)) {
                event->accept();
                return;
            }
        }
        CTovimeraApp *app = theApp();
        const CPlayer *player = app ? app->m_pPlayer : nullptr;
        if (player && player->IsVideo()) {
            if (GetItemRect(4).contains(point)) {
                Settings &settings = AppSettings();
                // Both stamps are flipped, so on and off become off and on; the position strip is
                // refreshed to show the change.
                settings.player.timeStamp = !settings.player.timeStamp;
                settings.player.frameStamp = !settings.player.frameStamp;
                if (app->m_pPositionStrip)
                    app->m_pPositionStrip->UpdatePosition();
            }
            // While a video is loaded the click goes no further.
            event->accept();
            return;
        }
    }
    // Other presses, and any press while no video is loaded, go to the base status bar.
    QStatusBar::mousePressEvent(event);
}

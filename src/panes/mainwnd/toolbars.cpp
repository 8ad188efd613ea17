/*
 * Implements the Main bar's search box, the places that hold embedded controls on a bar, and the
 * bar that builds its buttons from command ids. LoadToolBar fills a bar from an id list through a
 * lookup the caller supplies. ReplaceWithControl can then swap a button, found by its index among
 * the bar's actions, for a CBarControlHost that shows a control over its backdrop. The search box
 * catches Enter both in its line edit and on itself, records the text in its history, then calls
 * m_onEnter.
 */
#include "panes/mainwnd/toolbars.h"

#include "panes/mainwnd/framerules.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

CSearchComboBox::CSearchComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    // NoInsert stops Qt from adding entries on its own, so AddCurrentText is the only place the
    // history grows.
    setInsertPolicy(QComboBox::NoInsert);
    // One slot above the history size, so the insert at index 0 still has room before the trim
    // below drops the oldest entry.
    setMaxCount(kSearchHistorySize + 1);
    if (lineEdit())
        lineEdit()->installEventFilter(this);
}

void CSearchComboBox::AddCurrentText()
{
    const QString text = currentText();
    insertItem(0, text);
    setCurrentIndex(0);
    while (count() > kSearchHistorySize)
        removeItem(count() - 1);
}

bool CSearchComboBox::HandleKey(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // A held Enter is consumed without running the scan again.
    if (event->isAutoRepeat())
        return true; // swallowed
    AddCurrentText();
    if (m_onEnter)
        m_onEnter();
    return true;
}

bool CSearchComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Keys typed into the editable box reach its line edit, not the combo, so Enter is caught
    // here; keyPressEvent covers keys that reach the combo itself.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress
        && HandleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QComboBox::eventFilter(watched, event);
}

void CSearchComboBox::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event))
        return;
    QComboBox::keyPressEvent(event);
}

CBarControlHost::CBarControlHost(int commandId, int width, const QPixmap &backdrop, QWidget *parent)
    : QWidget(parent)
    , m_nCommandId(commandId)
    , m_backdrop(backdrop)
{
    setFixedWidth(width);
    setMinimumHeight(24);
}

void CBarControlHost::SetControl(QWidget *control, const QRect &geometry)
{
    m_pControl = control;
    control->setParent(this);
    control->setGeometry(geometry);
    // bottom() is top + height − 1: a control at y 2 that is 20 high gives 21 + 3 = 24, which is
    // the minimum already set.
    setMinimumHeight(std::max(minimumHeight(), geometry.bottom() + 3));
}

void CBarControlHost::paintEvent(QPaintEvent *)
{
    if (m_backdrop.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 2, m_backdrop);
}

CToolBar::CToolBar(const QString &title, QWidget *parent)
    : QToolBar(title, parent)
{
    setIconSize(QSize(kButtonImageWidth, kButtonImageHeight));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

bool CToolBar::LoadToolBar(const std::vector<int> &ids, const ActionForId &actionFor)
{
    clear();
    for (int id : ids) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction *action = actionFor(id);
        // Stops at the first id with no action, and the buttons added before it stay on the bar.
        if (!action)
            return false;
        addAction(action);
    }
    return true;
}

QAction *CToolBar::ButtonAt(int index) const
{
    const QList<QAction *> list = actions();
    // Separators are actions too, so indices match the id list given to LoadToolBar, zeros
    // included.
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

int CToolBar::ButtonCount() const
{
    return static_cast<int>(actions().size());
}

CBarControlHost *CToolBar::ReplaceWithControl(int index, CBarControlHost *host)
{
    QAction *old = ButtonAt(index);
    if (!old)
        return nullptr;
    // The control is inserted before the old button, and the button is removed only afterwards, so
    // the control takes the button's place; the action's data marks that place with the command
    // id.
    QAction *placed = insertWidget(old, host);
    placed->setData(host->CommandId());
    removeAction(old);
    return host;
}

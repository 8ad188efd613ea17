/*
 * Wraps a frameless line edit that fills the whole widget. A folder path arrives through OnUpdate
 * and is shown in the box. A non-repeated Enter hands the typed text to the folder tree's
 * SelectFolder. The widget registers itself with the application object on construction, so the
 * tree can reach it.
 */
#include "panes/mainwnd/pathview.h"

#include "app/tovimeraapp.h"
#include "panes/mainwnd/shellview.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

CPathView::CPathView(QWidget *parent)
    : QWidget(parent)
    , m_wndEdit(this)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_wndEdit);
    m_wndEdit.setFrame(false);
    // The filter sees keys before the line edit does, so Enter can be taken here.
    m_wndEdit.installEventFilter(this);
    // Focus given to this widget passes on to the edit.
    setFocusProxy(&m_wndEdit);
    if (CTovimeraApp *app = theApp())
        app->m_pPathView = this;
}

CPathView::~CPathView() = default;

int CPathView::RowHeight() const
{
    // For example, a font whose edit hint is 10 pixels high still gets a 13-pixel row.
    return std::max(13, m_wndEdit.sizeHint().height());
}

void CPathView::OnUpdate(QWidget *, const QString *hint)
{
    // A null hint carries no folder, and the box keeps its text.
    if (!hint)
        return;
    m_wndEdit.setText(*hint);
    update();
}

void CPathView::Navigate()
{
    CTovimeraApp *app = theApp();
    if (app && app->m_pShellView)
        app->m_pShellView->SelectFolder(m_wndEdit.text());
}

void CPathView::OnEditCut()
{
    m_wndEdit.cut();
}

void CPathView::OnEditCopy()
{
    m_wndEdit.copy();
}

void CPathView::OnEditPaste()
{
    m_wndEdit.paste();
}

static bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool CPathView::eventFilter(QObject *watched, QEvent *event)
{
    // One navigation per key press: the key is taken here so that it does not travel on to
    // the view; an auto-repeated Enter does not navigate again.
    if (watched == &m_wndEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEnter(key)) {
            if (!key->isAutoRepeat())
                Navigate();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CPathView::keyPressEvent(QKeyEvent *event)
{
    // Enter that reaches the widget itself, rather than the edit, navigates too, and is then
    // passed on to the base class.
    if (isEnter(event) && !event->isAutoRepeat())
        Navigate();
    QWidget::keyPressEvent(event);
}

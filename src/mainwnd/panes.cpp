/*
 * Makes the key-frame strip widget, which registers itself with the application on construction
 * and reports no selection and no item under any point.
 */
#include "mainwnd/panes.h"

#include "app/resource.h"
#include "app/tovimeraapp.h"
#include "platform/dialogs.h"

#include <QPainter>

CFrameView::CFrameView(QWidget *parent)
    : QWidget(parent)
{
    if (CTovimeraApp *app = theApp())
        app->m_pFrameView = this;
}

CFrameView::~CFrameView() = default;

int CFrameView::GetSelectedCount() const
{
    return 0;
}

int CFrameView::HitTest(const QPoint &) const
{
    return -1;
}

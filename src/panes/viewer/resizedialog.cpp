/*
 * A resize dialog with width, height and percentage spin boxes and a "Keep proportions" check box,
 * tied to a starting picture size. Editing any one box passes the new value to the matching resize
 * helper, and the helper's size and percentage are written into the other boxes through Show. Show
 * raises m_updating while it sets values, so the handlers ignore the valueChanged signals it
 * causes. ChosenSize reads the width and height boxes only.
 */
#include "panes/viewer/resizedialog.h"

#include "panes/viewer/imageedit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

CResizeDialog::CResizeDialog(const QSize &original, QWidget *parent)
    : QDialog(parent)
    , m_original(original)
{
    setWindowTitle(QStringLiteral("Resize"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Every box has a lower bound of 1, so neither side nor the percentage can be set to zero.
    auto spin = [this](const char *name, int maximum, const QString &suffix) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(1, maximum);
        box->setSuffix(suffix);
        return box;
    };
    m_width = spin("width", kMaxResizeSide, QStringLiteral(" px"));
    m_height = spin("height", kMaxResizeSide, QStringLiteral(" px"));
    m_percent = spin("percent", kMaxResizePercent, QStringLiteral(" %"));
    m_keep = new QCheckBox(QStringLiteral("Keep proportions"), this);
    m_keep->setObjectName(QStringLiteral("keepProportions"));
    m_keep->setChecked(true);
    form->addRow(QStringLiteral("&Width:"), m_width);
    form->addRow(QStringLiteral("&Height:"), m_height);
    form->addRow(QStringLiteral("&Percentage:"), m_percent);
    form->addRow(QString(), m_keep);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The boxes are filled before the handlers are connected, so this first fill computes nothing;
    // a side above kMaxResizeSide is clamped by the spin box range.
    Show(original, 100, nullptr);
    connect(m_width, &QSpinBox::valueChanged, this, &CResizeDialog::OnWidth);
    connect(m_height, &QSpinBox::valueChanged, this, &CResizeDialog::OnHeight);
    connect(m_percent, &QSpinBox::valueChanged, this, &CResizeDialog::OnPercent);
}

QSize CResizeDialog::ChosenSize() const
{
    return QSize(m_width->value(), m_height->value());
}

void CResizeDialog::Show(const QSize &size, int percent, QSpinBox *except)
{
    // Without this flag, each setValue below would call a handler, which would call Show again.
    m_updating = true;
    // The box the user is editing is skipped so that its value is not overwritten while it is
    // being typed.
    if (except != m_width)
        m_width->setValue(size.width());
    if (except != m_height)
        m_height->setValue(size.height());
    // A percentage of zero or less leaves the percentage box as it was.
    if (except != m_percent && percent > 0)
        m_percent->setValue(percent);
    m_updating = false;
}

void CResizeDialog::OnWidth(int width)
{
    if (m_updating)
        return;
    // With the box ticked, 0 is passed for the other side; otherwise the height box's current
    // value is passed.
    const ResizeChoice choice
        = ResizeForWidth(m_original, width, m_keep->isChecked() ? 0 : m_height->value());
    Show(choice.size, choice.percent, m_width);
}

void CResizeDialog::OnHeight(int height)
{
    if (m_updating)
        return;
    const ResizeChoice choice
        = ResizeForHeight(m_original, height, m_keep->isChecked() ? 0 : m_width->value());
    Show(choice.size, choice.percent, m_height);
}

void CResizeDialog::OnPercent(int percent)
{
    if (m_updating)
        return;
    const ResizeChoice choice = ResizeForPercent(m_original, percent);
    Show(choice.size, choice.percent, m_percent);
}

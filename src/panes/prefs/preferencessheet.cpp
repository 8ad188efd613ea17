/*
 * Builds the modal Preferences dialog from four tab pages. Each page copies one section of a
 * Settings record into its controls with Load and back out with Save. Save parses every numeric
 * edit through ReadNumber, which warns, focuses the edit and returns false on a bad value, so a
 * page's Save stops at the first bad field. The sheet keeps the record it was loaded from: leaving
 * a tab runs that page's Save on a scratch copy and refuses the switch on failure, and OK saves
 * every page over a copy before closing. Load must run before the sheet is shown, to fill the
 * pages and pick the current tab.
 */
#include "panes/prefs/preferencessheet.h"

#include "base/mediakind.h"
#include "base/strings.h"
#include "keyframes/keyframefile.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Control ids arrive as C strings and become object names as Latin-1 text.
QString idName(const char *id)
{
    return QString::fromLatin1(id);
}

// Returns the widget it was given, so creating, naming and assigning a control fit in one
// expression; the name is the control id noted beside each field in the header.
template <typename Widget> Widget *named(Widget *widget, const char *id)
{
    widget->setObjectName(idName(id));
    return widget;
}

// A radio pair of one group box; both start unchecked when the stored flags say neither.
QGroupBox *radioGroup(const QString &title, QRadioButton *first, QRadioButton *second)
{
    // The button group is parented to the box, so it is deleted with it. The box's layout is a
    // QVBoxLayout, which the page constructors rely on when they cast layout() to append a form
    // under the buttons.
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(first);
    layout->addWidget(second);
    auto *group = new QButtonGroup(box);
    group->addButton(first);
    group->addButton(second);
    return box;
}

// Any nonzero value checks its button; when both values are nonzero both buttons end checked,
// because exclusivity returns only after both calls and re-enabling it unchecks nothing.
void setRadioPair(QRadioButton *first, QRadioButton *second, int firstValue, int secondValue)
{
    // An exclusive group refuses to uncheck its last button; the stored values decide alone.
    QButtonGroup *group = first->group();
    if (group)
        group->setExclusive(false);
    first->setChecked(firstValue != 0);
    second->setChecked(secondValue != 0);
    if (group)
        group->setExclusive(true);
}

// The colour goes into the Window role, and autoFillBackground makes the frame paint its
// background with that role.
void setSwatch(QFrame *swatch, COLORREF colour)
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, ToQColor(colour));
    swatch->setPalette(palette);
    swatch->setAutoFillBackground(true);
    swatch->update();
}

// The edit gets stretch factor 1, so it widens with the row while the button keeps its size; zero
// margins line the row up with the other rows of its group.
QWidget *withButton(QLineEdit *edit, QPushButton *button)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

CNumericEdit::CNumericEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight);
}

// Keys with Control or Alt held, and keys whose text is empty or starts with a non-printable
// character (Backspace, arrows, Enter), go to QLineEdit untouched, so editing and shortcuts still
// work. Printable text containing any non-digit is dropped with a beep: "-" and "5a" are both
// refused, so a negative number cannot be typed.
void CNumericEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!command && !text.isEmpty() && text.at(0).isPrint()) {
        for (const QChar c : text) {
            if (!c.isDigit()) {
                // Accepting the event keeps the refused key from travelling on to the page or the
                // dialog.
                event->accept();
                QApplication::beep();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

CNumericEdit *CPreferencePage::AddNumber(const char *id)
{
    // The page is the edit's parent from the start, so the edit is owned even before a layout
    // places it.
    return named(new CNumericEdit(this), id);
}

// The text is trimmed and parsed as a base-ten int; empty text or a number outside int fails the
// parse. With range 0 to 20, "25" parses but is above 20, so the range message is filled with 0
// and 20 and ok is cleared. On any failure the edit gets the focus with its text selected, and
// value is left as it was. With hasRange false, any int passes.
bool CPreferencePage::ReadNumber(
    CNumericEdit *edit, int &value, bool hasRange, int minimum, int maximum)
{
    bool ok = false;
    const int number = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        AfxMessageBox(AFX_IDP_PARSE_INT, MessageButtons::Ok, MessageIcon::Warning);
    } else if (hasRange && (number < minimum || number > maximum)) {
        AfxMessageBox(LoadString(AFX_IDP_PARSE_INT_RANGE).arg(minimum).arg(maximum),
            MessageButtons::Ok, MessageIcon::Warning);
        ok = false;
    }
    if (!ok) {
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = number;
    return true;
}

// ---- Files ----

CFilesPage::CFilesPage(QWidget *parent)
    : CPreferencePage(parent)
{
    // The recent-file count sits in a form row above the Show box. The combo box holds the three
    // view-mode strings, and Load selects among them by matching text.
    m_editMostRecent = AddNumber("1021");
    m_viewMode = named(new QComboBox(this), "1029");
    m_viewMode->addItems({kViewModeAll, kViewModeVideo, kViewModeImage});
    auto *show = new QGroupBox(QStringLiteral("Show"));
    (new QVBoxLayout(show))->addWidget(m_viewMode);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Most recent files"), m_editMostRecent);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(show);
    layout->addStretch();
}

void CFilesPage::Load(const Settings &settings)
{
    m_editMostRecent->setText(QString::number(settings.file.most_recent));
    // findText gives -1 for a stored mode that matches no entry, and that leaves the combo box
    // with nothing selected.
    m_viewMode->setCurrentIndex(m_viewMode->findText(settings.file.viewMode));
}

bool CFilesPage::Save(Settings &settings)
{
    // The range is 0 to 20, so 21 is refused with the range message.
    if (!ReadNumber(m_editMostRecent, settings.file.most_recent, true, 0, 20))
        return false;
    // A stored mode that is none of the three stays as it was until one is chosen.
    if (m_viewMode->currentIndex() >= 0)
        settings.file.viewMode = m_viewMode->currentText();
    return true;
}

// ---- Viewer / Player ----

CPlayerPage::CPlayerPage(QWidget *parent)
    : CPreferencePage(parent)
{
    // Each radio pair goes into its own box from radioGroup, and a form holding that section's
    // number edit is appended to the box's vertical layout.
    m_black = named(new QRadioButton(QStringLiteral("Black")), "1037");
    m_grey = named(new QRadioButton(QStringLiteral("Default color")), "1038");
    m_editBorder = AddNumber("1005");
    m_autoResize = named(new QCheckBox(QStringLiteral("Fit to view size")), "1022");
    m_forward = named(new QRadioButton(QStringLiteral("Forward")), "1019");
    m_reverse = named(new QRadioButton(QStringLiteral("Reverse")), "1020");
    m_editDelay = AddNumber("1004");
    m_timeStamp = named(new QRadioButton(QStringLiteral("Time")), "1017");
    m_frameStamp = named(new QRadioButton(QStringLiteral("Frame #")), "1018");
    m_editStripHeight = AddNumber("1003");

    QGroupBox *aspect = radioGroup(QStringLiteral("Aspect"), m_black, m_grey);
    auto *aspectForm = new QFormLayout;
    aspectForm->addRow(QStringLiteral("Border"), m_editBorder);
    // addLayout is a QBoxLayout member and not a QLayout one, hence the cast to the QVBoxLayout
    // that radioGroup installs.
    static_cast<QVBoxLayout *>(aspect->layout())->addLayout(aspectForm);
    aspect->layout()->addWidget(m_autoResize);
    QGroupBox *slides = radioGroup(QStringLiteral("Slide Show"), m_forward, m_reverse);
    auto *slidesForm = new QFormLayout;
    slidesForm->addRow(QStringLiteral("Delay (sec)"), m_editDelay);
    static_cast<QVBoxLayout *>(slides->layout())->addLayout(slidesForm);
    QGroupBox *video = radioGroup(QStringLiteral("Video"), m_timeStamp, m_frameStamp);
    auto *videoForm = new QFormLayout;
    videoForm->addRow(QStringLiteral("Strip height"), m_editStripHeight);
    static_cast<QVBoxLayout *>(video->layout())->addLayout(videoForm);

    m_editJpegQuality = AddNumber("jpegQuality");
    m_jpegAsSource = named(new QCheckBox(QStringLiteral("As the source file")), "jpegAsSource");
    auto *saving = new QGroupBox(QStringLiteral("Saving"));
    auto *savingForm = new QFormLayout(saving);
    savingForm->addRow(QStringLiteral("JPEG quality (1-100)"), m_editJpegQuality);
    savingForm->addRow(QString(), m_jpegAsSource);
    // The edit is the connection's context, so the connection ends with it. While "As the source
    // file" is checked, the quality edit keeps its text but is disabled.
    connect(m_jpegAsSource, &QCheckBox::toggled, m_editJpegQuality,
        [this](bool asSource) { m_editJpegQuality->setEnabled(!asSource); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(aspect);
    layout->addWidget(slides);
    layout->addWidget(video);
    layout->addWidget(saving);
    layout->addStretch();
}

// A jpegQuality of 0 means the source file's own quality. A stored 0 checks the box and shows a
// disabled 75, so unchecking offers a usable value; a stored 90 leaves the box clear and shows 90.
void CPlayerPage::Load(const Settings &settings)
{
    const Settings::Player &p = settings.player;
    setRadioPair(m_black, m_grey, p.black, p.grey);
    m_editBorder->setText(QString::number(p.border));
    m_autoResize->setChecked(p.autoResize != 0);
    setRadioPair(m_forward, m_reverse, p.slideShowForward, p.slideShowReverse);
    m_editDelay->setText(QString::number(p.slideShowDelay));
    setRadioPair(m_timeStamp, m_frameStamp, p.timeStamp, p.frameStamp);
    m_editStripHeight->setText(QString::number(p.strip_height));
    m_jpegAsSource->setChecked(p.jpegQuality == 0);
    // Enabled is set here as well, because toggled fires only when the check state actually
    // changes.
    m_editJpegQuality->setEnabled(p.jpegQuality != 0);
    m_editJpegQuality->setText(QString::number(p.jpegQuality == 0 ? 75 : p.jpegQuality));
}

bool CPlayerPage::Save(Settings &settings)
{
    // Works on a copy of the player section, so a read that fails partway leaves settings.player
    // untouched. The checks run in order: border (any int), delay 0 to 3600, strip height 10 to
    // 100. The first failure takes the focus.
    Settings::Player p = settings.player;
    if (!ReadNumber(m_editBorder, p.border, false, 0, 0)
        || !ReadNumber(m_editDelay, p.slideShowDelay, true, 0, 3600)
        || !ReadNumber(m_editStripHeight, p.strip_height, true, 10, 100))
        return false;
    // With the box checked the quality edit is never parsed, so text that is not a number there
    // does not block saving.
    if (m_jpegAsSource->isChecked())
        p.jpegQuality = 0;
    else if (!ReadNumber(m_editJpegQuality, p.jpegQuality, true, 1, 100))
        return false;
    // Each radio is stored as its own 0/1 flag. A pair that was loaded with neither button
    // checked, and left alone, saves both flags as 0.
    p.black = m_black->isChecked() ? 1 : 0;
    p.grey = m_grey->isChecked() ? 1 : 0;
    p.autoResize = m_autoResize->isChecked() ? 1 : 0;
    p.slideShowForward = m_forward->isChecked() ? 1 : 0;
    p.slideShowReverse = m_reverse->isChecked() ? 1 : 0;
    p.timeStamp = m_timeStamp->isChecked() ? 1 : 0;
    p.frameStamp = m_frameStamp->isChecked() ? 1 : 0;
    settings.player = p;
    return true;
}

// ---- Thumbnails ----

CThumbnailsPage::CThumbnailsPage(QWidget *parent)
    : CPreferencePage(parent)
{
    // The swatches are fixed 24 by 24 sunken panels that show m_imageColor and m_videoColor. The
    // path edit is read-only, so only Browse changes it.
    m_generate = named(new QCheckBox(QStringLiteral("Generate thumbnails")), "1007");
    m_toolTip = named(new QCheckBox(QStringLiteral("Tool Tips")), "1063");
    m_editBorder = AddNumber("1020");
    m_editWidth = AddNumber("1015");
    m_editHeight = AddNumber("1017");
    m_changeImage = named(new QPushButton(QStringLiteral("Change...")), "1030");
    m_changeVideo = named(new QPushButton(QStringLiteral("Change...")), "1031");
    m_imageSwatch = named(new QFrame, "1059");
    m_videoSwatch = named(new QFrame, "1060");
    m_path = named(new QLineEdit, "1021");
    m_path->setReadOnly(true);
    m_browse = named(new QPushButton(QStringLiteral("Browse...")), "1018");
    for (QFrame *swatch : {m_imageSwatch, m_videoSwatch}) {
        swatch->setFrameShape(QFrame::Panel);
        swatch->setFrameShadow(QFrame::Sunken);
        swatch->setFixedSize(24, 24);
    }

    auto *dimensions = new QGroupBox(QStringLiteral("Dimensions"));
    auto *dimensionsForm = new QFormLayout(dimensions);
    dimensionsForm->addRow(QStringLiteral("Border"), m_editBorder);
    dimensionsForm->addRow(QStringLiteral("Width"), m_editWidth);
    dimensionsForm->addRow(QStringLiteral("Height"), m_editHeight);
    auto *colours = new QGroupBox(QStringLiteral("Border color"));
    auto *coloursForm = new QFormLayout(colours);
    // The trailing stretch keeps the swatch and its button at the left of the row.
    auto colourRow = [](QFrame *swatch, QPushButton *button) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(swatch);
        rowLayout->addWidget(button);
        rowLayout->addStretch();
        return row;
    };
    coloursForm->addRow(QStringLiteral("Image"), colourRow(m_imageSwatch, m_changeImage));
    coloursForm->addRow(QStringLiteral("Video"), colourRow(m_videoSwatch, m_changeVideo));
    auto *cache = new QGroupBox(QStringLiteral("Cache directory:"));
    (new QVBoxLayout(cache))->addWidget(withButton(m_path, m_browse));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_generate);
    layout->addWidget(m_toolTip);
    layout->addWidget(dimensions);
    layout->addWidget(colours);
    layout->addWidget(cache);
    layout->addStretch();

    // Wired to clicked, not toggled: a setChecked from Load emits nothing here, so Load calls
    // EnableControls itself.
    connect(m_generate, &QCheckBox::clicked, this, [this] { EnableControls(); });
    connect(m_changeImage, &QPushButton::clicked, this, [this] { ChangeColor(false); });
    connect(m_changeVideo, &QPushButton::clicked, this, [this] { ChangeColor(true); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // An empty result leaves the path as it was.
        const QString folder = BrowseForFolder(QString());
        if (!folder.isEmpty())
            m_path->setText(folder);
    });
}

void CThumbnailsPage::EnableControls()
{
    // The Generate box itself stays enabled, so it can switch the rest back on.
    const bool on = m_generate->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{m_editWidth, m_editHeight,
             m_editBorder, m_toolTip, m_path, m_imageSwatch, m_videoSwatch, m_changeImage,
             m_changeVideo, m_browse})
        control->setEnabled(on);
}

// Only the page's m_imageColor or m_videoColor changes; the record receives it when the page is
// saved on OK. When chooseColor returns false, nothing changes.
void CThumbnailsPage::ChangeColor(bool video)
{
    // The dialog starts on the colour in force, not on one chosen on this page.
    const Settings &live = AppSettings();
    QColor colour = ToQColor(video ? live.thumbnail.videoColor : live.thumbnail.imageColor);
    if (!Dialogs().chooseColor(colour))
        return;
    (video ? m_videoColor : m_imageColor) = FromQColor(colour);
    PaintSwatches();
}

void CThumbnailsPage::PaintSwatches()
{
    setSwatch(m_imageSwatch, m_imageColor);
    setSwatch(m_videoSwatch, m_videoColor);
}

// The colours are copied into members so that Change... can alter them without touching a record.
// EnableControls comes last, once m_generate holds the loaded state.
void CThumbnailsPage::Load(const Settings &settings)
{
    const Settings::Thumbnail &t = settings.thumbnail;
    m_generate->setChecked(t.generate != 0);
    m_toolTip->setChecked(t.toolTip != 0);
    m_editBorder->setText(QString::number(t.border));
    m_editWidth->setText(QString::number(t.width));
    m_editHeight->setText(QString::number(t.height));
    m_path->setText(t.pathName);
    m_imageColor = t.imageColor;
    m_videoColor = t.videoColor;
    PaintSwatches();
    EnableControls();
}

bool CThumbnailsPage::Save(Settings &settings)
{
    Settings::Thumbnail t = settings.thumbnail;
    if (!ReadNumber(m_editBorder, t.border, true, 4, 50)
        || !ReadNumber(m_editWidth, t.width, true, 40, 180)
        || !ReadNumber(m_editHeight, t.height, true, 40, 140))
        return false;
    t.generate = m_generate->isChecked() ? 1 : 0;
    t.toolTip = m_toolTip->isChecked() ? 1 : 0;
    t.pathName = m_path->text();
    t.imageColor = m_imageColor;
    t.videoColor = m_videoColor;
    settings.thumbnail = t;
    return true;
}

// ---- Key Frames ----

CKeyFramesPage::CKeyFramesPage(QWidget *parent)
    : CPreferencePage(parent)
{
    // Laid out like the thumbnails page: Generate drives EnableControls through clicked, and the
    // read-only path changes only through Browse.
    m_generate = named(new QCheckBox(QStringLiteral("Generate frames")), "1008");
    m_toolTip = named(new QCheckBox(QStringLiteral("Tool Tips")), "1064");
    m_blackBorder = named(new QRadioButton(QStringLiteral("Black Border")), "1039");
    m_greyBorder = named(new QRadioButton(QStringLiteral("Default color")), "1040");
    m_editNumber = AddNumber("1011");
    m_editHeight = AddNumber("1010");
    m_path = named(new QLineEdit, "1012");
    m_path->setReadOnly(true);
    m_browse = named(new QPushButton(QStringLiteral("Browse...")), "1018");

    QGroupBox *aspect = radioGroup(QStringLiteral("Aspect"), m_blackBorder, m_greyBorder);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Number of frames"), m_editNumber);
    form->addRow(QStringLiteral("Height"), m_editHeight);
    auto *folder = new QGroupBox(QStringLiteral("Save video information in directory:"));
    (new QVBoxLayout(folder))->addWidget(withButton(m_path, m_browse));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_generate);
    layout->addWidget(m_toolTip);
    layout->addWidget(aspect);
    layout->addLayout(form);
    layout->addWidget(folder);
    layout->addStretch();

    connect(m_generate, &QCheckBox::clicked, this, [this] { EnableControls(); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString chosen = BrowseForFolder(QString());
        if (!chosen.isEmpty())
            m_path->setText(chosen);
    });
}

void CKeyFramesPage::EnableControls()
{
    const bool on = m_generate->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_blackBorder, m_greyBorder, m_editHeight, m_editNumber, m_path, m_toolTip, m_browse})
        control->setEnabled(on);
}

void CKeyFramesPage::Load(const Settings &settings)
{
    const Settings::Frame &f = settings.frame;
    m_generate->setChecked(f.generate != 0);
    m_toolTip->setChecked(f.toolTip != 0);
    setRadioPair(m_blackBorder, m_greyBorder, f.blackBorder, f.greyBorder);
    m_editNumber->setText(QString::number(f.number));
    m_editHeight->setText(QString::number(f.height));
    m_path->setText(f.pathName);
    EnableControls();
}

bool CKeyFramesPage::Save(Settings &settings)
{
    Settings::Frame f = settings.frame;
    // The frame count must be 1 to kMaxDefaultKeyFrames, the height 20 to 150.
    if (!ReadNumber(m_editNumber, f.number, true, 1, kMaxDefaultKeyFrames)
        || !ReadNumber(m_editHeight, f.height, true, 20, 150))
        return false;
    f.generate = m_generate->isChecked() ? 1 : 0;
    f.toolTip = m_toolTip->isChecked() ? 1 : 0;
    f.blackBorder = m_blackBorder->isChecked() ? 1 : 0;
    f.greyBorder = m_greyBorder->isChecked() ? 1 : 0;
    f.pathName = m_path->text();
    settings.frame = f;
    return true;
}

// ---- The sheet ----

CPreferencesSheet::CPreferencesSheet(QWidget *parent)
    : QDialog(parent)
{
    // The pages are created without a parent; addTab reparents each one to the tab widget, which
    // then owns it.
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    m_tabs = new QTabWidget(this);
    m_filesPage = new CFilesPage;
    m_playerPage = new CPlayerPage;
    m_thumbnailsPage = new CThumbnailsPage;
    m_keyFramesPage = new CKeyFramesPage;
    m_tabs->addTab(m_filesPage, QStringLiteral("Files"));
    m_tabs->addTab(m_playerPage, QStringLiteral("Viewer / Player"));
    m_tabs->addTab(m_thumbnailsPage, QStringLiteral("Thumbnails"));
    m_tabs->addTab(m_keyFramesPage, QStringLiteral("Key Frames"));
    // Every title whole: the sheet takes the width of its four tabs rather than scrolling them.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPreferencesSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPreferencesSheet::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    // Connected after the tabs are added, so the first tab becoming current during addTab reaches
    // neither OnPageChanged nor the stored page index.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CPreferencesSheet::OnPageChanged);
}

CPreferencePage *CPreferencesSheet::Page(int index) const
{
    // qobject_cast gives null for an index out of range or a widget that is not a page; every tab
    // added in the constructor is a page.
    return qobject_cast<CPreferencePage *>(m_tabs->widget(index));
}

// m_values keeps the whole record, so fields that no page edits pass through Values() unchanged. A
// startPage out of range falls back to the first tab: 7 with four tabs gives 0. m_currentPage is
// reset so the first activation validates nothing. When the wanted tab is already current,
// setCurrentIndex would emit nothing, so OnPageChanged is called directly.
void CPreferencesSheet::Load(const Settings &settings, int startPage)
{
    m_values = settings;
    for (int i = 0; i < m_tabs->count(); ++i)
        Page(i)->Load(settings);
    const int page = startPage >= 0 && startPage < m_tabs->count() ? startPage : 0;
    m_currentPage = -1;
    if (m_tabs->currentIndex() == page)
        OnPageChanged(page);
    else
        m_tabs->setCurrentIndex(page);
}

void CPreferencesSheet::OnPageChanged(int index)
{
    // A page is left only with valid values, as the framework's data exchange does.
    if (m_currentPage >= 0 && m_currentPage != index) {
        // Save runs on a scratch copy, so leaving a page only validates it; the values reach
        // m_values in accept.
        Settings check = m_values;
        if (!Page(m_currentPage)->Save(check)) {
            // The blocker keeps the switch back to the failing page from re-entering
            // OnPageChanged.
            const QSignalBlocker blocker(m_tabs);
            m_tabs->setCurrentIndex(m_currentPage);
            return;
        }
    }
    m_currentPage = index;
    AppSettings().environment.prefPage = index;
}

void CPreferencesSheet::accept()
{
    // Every page writes into a copy, and any failure returns without closing, leaving m_values as
    // loaded. Suppose a stored thumbnail width of 200 was loaded and that tab was never visited:
    // OK on the Files tab saves Files, then Viewer / Player, then Thumbnails fails with the range
    // message, and its tab is brought forward.
    Settings values = m_values;
    // The page shown is checked first; the others were checked when they were left.
    const int current = m_tabs->currentIndex();
    if (!Page(current)->Save(values))
        return;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (i != current && !Page(i)->Save(values)) {
            // The tab switch runs OnPageChanged, which re-validates the current page; that page
            // has just passed, so the switch goes through.
            m_tabs->setCurrentIndex(i);
            return;
        }
    }
    // m_values changes only once all four pages have passed, and Values() then gives the caller
    // the merged record.
    m_values = values;
    QDialog::accept();
}

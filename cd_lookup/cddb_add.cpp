/*
 * A dialog that reads a disc's table of contents from a drive or a cue image, looks the disc up
 * through a CDDB client, and shows carrier fields plus one row per track for storing in the
 * catalogue. Control runs from a button through GetToc, which fills the global DiscToc on a worker
 * thread, then ZoekGegevens (query, choose, read), then LoadDiscInfo, and finally Toevoegen_Click,
 * which hands the form to StoreDisc. record_, recordRead_ and recordDiscId_ tie a looked-up record
 * to one disc id. busy_ counts running disc or network calls, and every handler is passed over
 * while it is above zero. rows_ never shrinks below one row, and rowCount_ tells how many of its
 * rows are in use.
 */
#include "cd_lookup/cddb_add.h"

#include "cd_lookup/disc_store.h"
#include "cd_lookup/grid_rules.h"
#include "cd_lookup/install_cd_lookup.h"
#include "cd_lookup/lookup_dialogs.h"
#include "cd_lookup/lookup_settings.h"
#include "cd_lookup/proxy_info.h"
#include "cd_lookup/texts.h"
#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "editing/performer_choice.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_service.h"
#include "platform/ui/text_entry.h"
#include "shared/input_routines.h"
#include "shared/taal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

// The text form of the table read last. It is empty when no disc was read, and LeesDisk_Click
// empties it once a disc is loaded.
QString DiscToc;

using namespace cdlookup;
using platform::MsgBox;

namespace {

// Twips to pixels at 15 per pixel, truncating: 315 gives 21 and 11475 gives 765.
int px(int twips) { return twips / 15; }
// Every position and size in this file is written in twips and converted here.
QRect tw(int l, int t, int w, int h) { return QRect(px(l), px(t), px(w), px(h)); }

QString tekst(std::initializer_list<int> numbers) { return GetTaalTekst(numbers); }

// Qt's key codes for the two arrows the grid moves with.
bool isUp(const QKeyEvent *e) { return e->key() == Qt::Key_Up; }
bool isDown(const QKeyEvent *e) { return e->key() == Qt::Key_Down; }

// Where a typed character goes: over the selection, else at the caret.
int insertionPoint(const QLineEdit *box) { return box->hasSelectedText() ? box->selectionStart() : box->cursorPosition(); }

// Clamped to 0 through 9:59:59, the same limit the rows' time boxes take. 4000 gives 1:06:40, -5
// gives 0:00:00 and 40000 gives 9:59:59.
QTime timeOfSeconds(int seconds) { return QTime(0, 0).addSecs(qBound(0, seconds, 9 * 3600 + 59 * 60 + 59)); }

// The typed character of a key press that inserts one; 0 otherwise.
int typedCharacter(const QKeyEvent *e)
{
    // A key held with Ctrl, Alt or Meta is a command, not typing. Shift alone still types.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    const QString t = e->text();
    // A press that yields several characters at once is left to the box's own handling.
    if (t.size() != 1)
        return 0;
    const int c = t.at(0).unicode();
    // Backspace and delete pass through so the key rules can see them. Any other control
    // character, such as Tab (9), gives 0.
    if (c == 8 || c == 127)
        return c;
    return c < 0x20 ? 0 : c;
}

// What the user is told when a source gave no table.
QString TocProblemText(const cddb::TocRead &read)
{
    // The file name follows the text after a blank, using the platform's separators.
    const QString file = QLatin1Char(' ') + QDir::toNativeSeparators(read.file);
    switch (read.problem) {
    case cddb::TocProblem::Missing:
        return tekst({kTextFileNotFound}) + file;
    case cddb::TocProblem::NotRegular:
        return tekst({kTextNotRegularFile}) + file;
    case cddb::TocProblem::Unreadable:
        return tekst({kTextImageUnreadable}) + file;
    case cddb::TocProblem::KindNotRead:
        return tekst({kTextKindNotRead, kTextKindNotRead + 1}) + file;
    case cddb::TocProblem::NoAudio:
        return tekst({kTextImageNoAudio}) + file;
    // A missing disc, or no problem at all, falls through to the general text 311.
    case cddb::TocProblem::None:
    case cddb::TocProblem::NoDisc:
        break;
    }
    return tekst({311});
}

} // namespace

// Every button and menu handler goes through here. While a call is waiting it is dropped;
// otherwise it runs inside platform::guarded.
template <typename F>
void CDDBAdd::handle(F body)
{
    if (busy_)
        return;
    platform::guarded(body);
}

// The client starts with the default options_. Form_Load gives it the stored settings later.
CDDBAdd::CDDBAdd(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("CDDBAdd"));
    setWindowTitle(QStringLiteral("Disk toevoegen"));
    client_ = std::make_unique<cddb::Client>(options_);
    buildControls();
    buildMenus();
    // This runs after buildControls so the filter reaches each child made there. Rows added later
    // are watched in addRow.
    watch(content_);
}

CDDBAdd::~CDDBAdd()
{
    // A lookup still in progress is stopped before the client goes away.
    if (client_)
        client_->abort();
}

void CDDBAdd::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Menu = new QMenuBar(this);
    layout->setMenuBar(Menu);
    content_ = new QWidget(this);
    // 11475 by 8205 twips gives a fixed 765 by 547 pixel area.
    content_->setFixedSize(px(11475), px(8205));
    layout->addWidget(content_);
    QWidget *c = content_;

    auto lineEdit = [c](const char *name, QRect r) {
        auto *e = new QLineEdit(c);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(r);
        return e;
    };
    auto combo = [c](const char *name, QRect r) {
        auto *b = new QComboBox(c);
        b->setObjectName(QString::fromLatin1(name));
        b->setEditable(true);
        b->setInsertPolicy(QComboBox::NoInsert);
        b->setGeometry(r);
        return b;
    };
    // L2 is filled by index, and the indices are not consecutive. HideFields and LoadDiscInfo
    // toggle 0 to 8, and 10 is the drive label.
    auto label = [this, c](int i, const char *text, int l, int t, int w) {
        L2[i] = new QLabel(QString::fromUtf8(text), c);
        L2[i]->setObjectName(QStringLiteral("L2_%1").arg(i));
        L2[i]->setTextFormat(Qt::PlainText);
        L2[i]->setGeometry(tw(l, t, w, 315));
    };

    TTitel = lineEdit("TTitel", tw(6000, 0, 3735, 315));
    Tipe = combo("Tipe", tw(2760, 0, 1695, 315));
    TPrijs = lineEdit("TPrijs", tw(2760, 360, 1215, 315));
    Plaats = combo("Plaats", tw(6000, 360, 1575, 315));
    TZijde = lineEdit("TZijde", tw(2760, 720, 735, 315));
    TZijde->setMaxLength(kZijdeLength);
    TSN = lineEdit("TSN", tw(6000, 720, 3735, 315));
    platform::HoldCharacters(TSN, kSerieNrSize);
    // Text pasted, dropped or composed meets each box's key rule as typing does.
    for (QLineEdit *box : {TTitel, TZijde, TSN})
        platform::RouteTextEntry(box, keyRule(box));
    CMulti = new QCheckBox(QStringLiteral("Meerdere uitvoerders"), c);
    CMulti->setObjectName(QStringLiteral("CMulti"));
    CMulti->setGeometry(tw(2760, 1080, 3100, 315));
    CReeks = new QCheckBox(QStringLiteral("Reeks"), c);
    CReeks->setObjectName(QStringLiteral("CReeks"));
    CReeks->setGeometry(tw(6000, 1080, 1575, 315));
    DTP = new DatePicker(c);
    DTP->setObjectName(QStringLiteral("DTP"));
    DTP->setGeometry(tw(7800, 1080, 1935, 375));
    Line1 = new QFrame(c);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Line1->setGeometry(tw(0, 1530, 11400, 60));

    label(0, "Titel", 4680, 0, 1275);
    label(3, "Soort", 1920, 0, 800);
    label(7, "Prijs", 1920, 360, 800);
    label(4, "aankoop Plaats", 4680, 360, 1275);
    label(6, "Zijde", 1920, 720, 800);
    label(5, "Serie nummer", 4680, 720, 1275);
    label(10, "&Disk", 240, 1600, 1095);
    label(1, "Lied", 2040, 1600, 3855);
    label(2, "Uitvoerder", 6120, 1600, 3735);
    label(8, "Tijd", 9960, 1600, 1095);

    Drive = new QComboBox(c);
    Drive->setObjectName(QStringLiteral("Drive"));
    Drive->setEditable(true);
    Drive->setInsertPolicy(QComboBox::NoInsert);
    Drive->setGeometry(tw(240, 2160, 900, 315));
    Drive->addItems(cddb::cdDrives());
    // A tip renders whatever looks like markup: the name goes escaped into markup of our own.
    connect(Drive, &QComboBox::editTextChanged, Drive, [this](const QString &t) {
        Drive->setToolTip(t.isEmpty() ? t : QStringLiteral("<p style='white-space:pre'>") + t.toHtmlEscaped() + QStringLiteral("</p>"));
    });
    // The &Disk caption's mnemonic moves the focus to the drive box.
    L2[10]->setBuddy(Drive);
    DriveKies = new QToolButton(c);
    DriveKies->setObjectName(QStringLiteral("DriveKies"));
    DriveKies->setText(QStringLiteral("..."));
    DriveKies->setGeometry(tw(1140, 2160, 240, 315));

    auto button = [c](const char *name, const char *text, int top) {
        auto *b = new QPushButton(QString::fromUtf8(text), c);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(tw(120, top, 1260, 495));
        return b;
    };
    LeesDisk[0] = button("LeesDisk_0", "&Lees disk via CDDB", 2640);
    LeesDisk[1] = button("LeesDisk_1", "&Lees Tijden", 3360);
    Toevoegen = button("Toevoegen", "&Toevoegen", 4080);
    Einde = button("Einde", "&Stop", 4800);
    // Storing becomes possible only once a disc is loaded with a title.
    Toevoegen->setEnabled(false);
    // No button becomes the default, so Enter in a box does not press one.
    for (QPushButton *b : {LeesDisk[0], LeesDisk[1], Toevoegen, Einde})
        b->setAutoDefault(false);

    Frame1 = new QFrame(c);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setGeometry(tw(1440, 1920, 9975, 5895));
    VScroll1 = new QScrollBar(Qt::Vertical, Frame1);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setGeometry(tw(9720, 120, 200, 5775));
    // VScroll1 counts in twips, like the row tops. One single step is one row.
    VScroll1->setRange(0, kRowStep + 500);
    VScroll1->setSingleStep(kRowStep);
    VScroll1->setPageStep(3000);
    // The rows scroll inside the frame's border, not over it.
    rowsArea_ = new QWidget(Frame1);
    rowsArea_->setObjectName(QStringLiteral("Rows"));
    // Inset one pixel from the frame and ending at the scroll bar.
    rowsArea_->setGeometry(1, 1, VScroll1->x() - 1, Frame1->height() - 2);
    // The wheel over the rows, and over a box of theirs that leaves it, scrolls them.
    rowsArea_->installEventFilter(this);

    lstKiesUitvoerder = new QListWidget(c);
    lstKiesUitvoerder->setObjectName(QStringLiteral("lstKiesUitvoerder"));
    // Click focus only, so Tab never lands on the suggestion list.
    lstKiesUitvoerder->setFocusPolicy(Qt::ClickFocus);
    lstKiesUitvoerder->hide();

    // Tab follows the fields as they stand: the carrier fields row by row,
    // the drive and the buttons, then the rows of the grid (addRow).
    QWidget *order[] = {Tipe, TTitel, TPrijs, Plaats, TZijde, TSN, CMulti, CReeks, DTP->checkBox(), DTP->dateEdit(),
                        Drive, DriveKies, LeesDisk[0], LeesDisk[1], Toevoegen, Einde};
    // Links each widget to the next in the array order.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The first row always exists. It is hidden until a disc fills it, and it anchors the grid's
    // place in the Tab chain.
    addRow();

    // What a user sees first: the drive, the buttons and an empty frame.
    HideFields();
    VScroll1->setVisible(false);

    installPrijsFilter(TPrijs);
    for (QWidget *w : {static_cast<QWidget *>(TSN), static_cast<QWidget *>(TTitel), static_cast<QWidget *>(TZijde),
                       static_cast<QWidget *>(TPrijs)})
        installSelectAllOnFocus(w);
    // Key presses and focus losses of these boxes reach eventFilter.
    for (QObject *o : {static_cast<QObject *>(TSN), static_cast<QObject *>(TTitel), static_cast<QObject *>(TZijde),
                       static_cast<QObject *>(Tipe), static_cast<QObject *>(Plaats)})
        o->installEventFilter(this);

    connect(LeesDisk[0], &QPushButton::clicked, this, [this] { handle([this] { LeesDisk_Click(0); }); });
    connect(LeesDisk[1], &QPushButton::clicked, this, [this] { handle([this] { LeesDisk_Click(1); }); });
    connect(Toevoegen, &QPushButton::clicked, this, [this] { handle([this] { Toevoegen_Click(); }); });
    connect(Einde, &QPushButton::clicked, this, [this] { handle([this] { Einde_Click(); }); });
    connect(CMulti, &QCheckBox::stateChanged, this, [this] { handle([this] { CMulti_Click(); }); });
    // A title typed for a disc whose lookup brought none makes it storable.
    connect(TTitel, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A hidden title box is ignored, so a title set while no disc is shown does not enable
        // storing.
        if (!text.isEmpty() && !TTitel->isHidden())
            Toevoegen->setEnabled(true);
    });
    connect(lstKiesUitvoerder, &QListWidget::itemActivated, this,
            [this] { handle([this] { lstKiesUitvoerder_DblClick(); }); });
    // Not gated by busy_, so every value change, including ones set in code, places the rows
    // again.
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { platform::guarded([this] { VScroll1_Change(); }); });
    connect(DriveKies, &QToolButton::clicked, this, [this] {
        handle([this] {
            const QString cue = platform::GetOpenFileName(this, tekst({kTextChooseImage}), QString(),
                                                          QStringLiteral("*.cue"));
            // The chosen cue file becomes the drive text, and GetToc reads it as the device.
            if (!cue.isEmpty())
                Drive->setEditText(cue);
        });
    });
}

void CDDBAdd::buildMenus()
{
    Bestand = Menu->addMenu(QStringLiteral("Bestand"));
    Afsluiten = Bestand->addAction(QStringLiteral("Afsluiten"));
    Proxy = Bestand->addAction(QStringLiteral("Proxy instellingen"));
    Bestand->addSeparator();
    const char *splitCaptions[] = {"Split op '-'", "Split op ','", "Split op '/'"};
    const QKeySequence splitKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_T),
                                      QKeySequence(Qt::CTRL | Qt::Key_U)};
    // Split[i] matches separators[i] in Split_Click: Ctrl+S splits on '-', Ctrl+T on ',' and
    // Ctrl+U on '/'.
    for (int i = 0; i < 3; ++i) {
        Split[i] = Bestand->addAction(QString::fromLatin1(splitCaptions[i]));
        Split[i]->setShortcut(splitKeys[i]);
        connect(Split[i], &QAction::triggered, this, [this, i] { handle([this, i] { Split_Click(i); }); });
    }
    Wissel = Bestand->addAction(QStringLiteral("Wissel"));
    Wissel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // The lookup's own menu; it names the protocol, not a vendor.
    GracenoteWeb = Menu->addMenu(QStringLiteral("CDDB"));
    // Its caption comes from SetCDDBUserTaal.
    GracenoteReg = GracenoteWeb->addAction(QString());
    GracenoteS = GracenoteWeb->addMenu(QStringLiteral("CDDB"));
    Gracenote[1] = GracenoteS->addAction(QStringLiteral("View"));
    Gracenote[2] = GracenoteS->addAction(QStringLiteral("Edit"));
    Gracenote[3] = GracenoteS->addAction(QStringLiteral("New"));
    GracenoteAbout = GracenoteWeb->addAction(QStringLiteral("About"));
    // Indices 1, 2 and 3 open the disc editor as view, edit and new.
    for (int i = 1; i <= 3; ++i)
        connect(Gracenote[i], &QAction::triggered, this, [this, i] { handle([this, i] { Gracenote_Click(i); }); });
    connect(Afsluiten, &QAction::triggered, this, [this] { handle([this] { Afsluiten_Click(); }); });
    connect(Proxy, &QAction::triggered, this, [this] { handle([this] { Proxy_Click(); }); });
    connect(Wissel, &QAction::triggered, this, [this] { handle([this] { Wissel_Click(); }); });
    connect(GracenoteReg, &QAction::triggered, this, [this] { handle([this] { GracenoteReg_Click(); }); });
    connect(GracenoteAbout, &QAction::triggered, this, [this] { handle([this] { GracenoteAbout_Click(); }); });
}

// ---- Rows -------------------------------------------------------------------

void CDDBAdd::addRow()
{
    // k is the 1-based number the new row will have.
    const int k = int(rows_.size()) + 1;
    Row r;
    r.track = new QLabel(rowsArea_);
    r.track->setObjectName(QStringLiteral("Track_%1").arg(k));
    r.track->setTextFormat(Qt::PlainText);
    r.lied = new QLineEdit(rowsArea_);
    r.lied->setObjectName(QStringLiteral("Lied_%1").arg(k));
    r.performer = new QLineEdit(rowsArea_);
    r.performer->setObjectName(QStringLiteral("Performer_%1").arg(k));
    r.tijd = new QTimeEdit(rowsArea_);
    r.tijd->setObjectName(QStringLiteral("Tijd_%1").arg(k));
    r.tijd->setDisplayFormat(QStringLiteral("mm:ss"));
    r.tijd->setTimeRange(QTime(0, 0), QTime(9, 59, 59));
    for (QWidget *w : {static_cast<QWidget *>(r.lied), static_cast<QWidget *>(r.performer),
                       static_cast<QWidget *>(r.tijd)})
        watch(w);
    installSelectAllOnFocus(r.lied);
    installSelectAllOnFocus(r.performer);
    platform::RouteTextEntry(r.lied, keyRule(r.lied));
    platform::RouteTextEntry(r.performer, keyRule(r.performer));
    connect(r.performer, &QLineEdit::textChanged, this, [this, k] {
        platform::guarded([this, k] { Performer_Change(k); });
    });
    // Rows after the first follow CMulti: their performer is editable only with several
    // performers. Row 1 is always editable.
    if (!rows_.empty())
        r.performer->setEnabled(CMulti->isChecked());
    // The new row comes after the previous row's time box, or after Einde for the first row. Each
    // row links on to VScroll1, which the next row re-links.
    setTabOrder(rows_.empty() ? static_cast<QWidget *>(Einde) : rows_.back().tijd, r.lied);
    setTabOrder(r.lied, r.performer);
    setTabOrder(r.performer, r.tijd);
    setTabOrder(r.tijd, VScroll1);
    rows_.push_back(r);
    // The row's top is k rows down in unscrolled twips.
    placeRow(k, k * kRowStep);
}

// top is in unscrolled twips and VScroll1's value is taken off. A top of 1200 scrolled by 300 sits
// at px(900) = 60.
void CDDBAdd::placeRow(int k, int top)
{
    const Row &r = rows_.at(k - 1);
    const int y = px(top - VScroll1->value());
    r.track->setGeometry(px(120), y, px(375), px(315));
    r.lied->setGeometry(px(600), y, px(3855), px(315));
    r.performer->setGeometry(px(4680), y, px(3735), px(315));
    r.tijd->setGeometry(px(8520), y, px(1095), px(315));
    // The unscrolled top is kept as the tag of all four controls. VScroll1_Change, ZetControls and
    // pagingCheck read it back.
    const QString tag = QString::number(top);
    for (QObject *o : {static_cast<QObject *>(r.track), static_cast<QObject *>(r.lied),
                       static_cast<QObject *>(r.performer), static_cast<QObject *>(r.tijd)})
        SetControlTag(o, tag);
}

// The 1-based row holding control, found by a linear search, or 0 when it belongs to no row.
int CDDBAdd::rowOf(const QObject *control) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row &r = rows_[i];
        if (control == r.lied || control == r.performer || control == r.tijd || control == r.track)
            return int(i) + 1;
    }
    return 0;
}

// Deletes every row but the first with deleteLater, so a widget that is still inside an event is
// not destroyed under it.
void CDDBAdd::removeRows()
{
    lstKiesUitvoerder->hide();
    while (rows_.size() > 1) {
        Row r = rows_.back();
        rows_.pop_back();
        for (QWidget *w : {static_cast<QWidget *>(r.track), static_cast<QWidget *>(r.lied),
                           static_cast<QWidget *>(r.performer), static_cast<QWidget *>(r.tijd)}) {
            w->hide();
            w->deleteLater();
        }
    }
    const Row &first = rows_.front();
    for (QWidget *w : {static_cast<QWidget *>(first.track), static_cast<QWidget *>(first.lied),
                       static_cast<QWidget *>(first.performer), static_cast<QWidget *>(first.tijd)})
        w->setVisible(false);
    // No row is in use, even though rows_ still holds the hidden first row.
    rowCount_ = 0;
}

void CDDBAdd::HideFields()
{
    removeRows();
    // Label 10 and the drive controls stay visible.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        L2[i]->setVisible(false);
    for (QWidget *w : {static_cast<QWidget *>(Tipe), static_cast<QWidget *>(Plaats), static_cast<QWidget *>(CMulti),
                       static_cast<QWidget *>(CReeks), static_cast<QWidget *>(TPrijs), static_cast<QWidget *>(TZijde),
                       static_cast<QWidget *>(TTitel), static_cast<QWidget *>(TSN), static_cast<QWidget *>(DTP)})
        w->setVisible(false);
}

// record may be null, in which case the rows come from the table of contents alone. HideFields
// first drops the previous disc's rows, so rows_ is rebuilt up to this disc's count.
void CDDBAdd::LoadDiscInfo(const cddb::DiscRecord *record)
{
    HideFields();
    const cddb::Toc toc = cddb::parseTocText(DiscToc);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        L2[i]->setVisible(true);
    for (QWidget *w : {static_cast<QWidget *>(Tipe), static_cast<QWidget *>(Plaats), static_cast<QWidget *>(CMulti),
                       static_cast<QWidget *>(CReeks), static_cast<QWidget *>(TPrijs), static_cast<QWidget *>(TZijde),
                       static_cast<QWidget *>(TTitel), static_cast<QWidget *>(TSN), static_cast<QWidget *>(DTP)})
        w->setVisible(true);
    Tipe->setCurrentIndex(-1);
    Tipe->setEditText(QString());
    Plaats->setCurrentIndex(-1);
    Plaats->setEditText(QString());
    CMulti->setChecked(true);
    // Called directly because setChecked emits no signal when the box is already checked, and the
    // signal's handler is passed over while busy. This makes every row's performer box match the
    // checked state.
    CMulti_Click();
    CReeks->setChecked(false);
    TPrijs->clear();
    TZijde->clear();
    TSN->clear();
    DTP->setDate(QDate::currentDate());

    if (record) {
        TTitel->setText(record->title);
        // Remembered so that a later disc without a record clears the title only if it is still
        // this record's. A title the user changed stays.
        titelFromRecord_ = record->title;
    } else if (!titelFromRecord_.isEmpty() && TTitel->text() == titelFromRecord_) {
        // The title of another disc's record must not stay with this disc.
        TTitel->clear();
        titelFromRecord_.clear();
    }

    const QList<TrackRow> rows = RowsFor(toc, record);
    const int n = int(rows.size());
    // A new disc starts at its first row, whatever the last one was scrolled to.
    VScroll1->setValue(0);
    while (int(rows_.size()) < n)
        addRow();
    // With n of 0, only the hidden first row remains and none is in use.
    rowCount_ = n;
    for (int i = 1; i <= n; ++i) {
        const TrackRow &tr = rows.at(i - 1);
        // New and reused rows start empty: nothing of an earlier disc stays.
        Lied(i)->setText(tr.setTexts ? tr.title : QString());
        Performer(i)->setText(tr.setTexts ? tr.performer : QString());
        placeRow(i, i * kRowStep);
        Track(i)->setText(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
        for (QWidget *w : {static_cast<QWidget *>(Track(i)), static_cast<QWidget *>(Lied(i)),
                           static_cast<QWidget *>(Performer(i)), static_cast<QWidget *>(Tijd(i))})
            w->setVisible(true);
        // Lengths beyond an hour keep their hours.
        Tijd(i)->setDisplayFormat(tr.seconds >= 3600 ? QStringLiteral("h:mm:ss") : QStringLiteral("mm:ss"));
        // Zeroed first so no time of an earlier disc is left in the box.
        Tijd(i)->setTime(QTime(0, 0));
        // The box cannot go beyond the row's latest time.
        Tijd(i)->setTimeRange(QTime(0, 0), timeOfSeconds(tr.latest));
        Tijd(i)->setTime(timeOfSeconds(tr.seconds));
    }
    // The scroll range follows the row count.
    VScroll1->setMaximum(ScrollMaximumFor(n));
}

// ---- Set-up -----------------------------------------------------------------

namespace {
// A caption too wide for its button goes on two lines.
void fitCaption(QPushButton *b)
{
    QString text = b->text();
    // Any break from an earlier fit is undone, so the caption is measured as one line. The '&' is
    // left out because it is not drawn.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int room = b->width() - 10;
    if (b->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&'))) > room) {
        // Picks the blank nearest the middle, keeping the first on a tie. "&Lees disk via CDDB"
        // has 19 characters, so half is 9. Its blanks are at 5, 10 and 14, so 10 wins: "&Lees
        // disk" over "via CDDB".
        int best = -1;
        for (int i = 0; i < text.size(); ++i)
            if (text.at(i) == QLatin1Char(' ') && (best < 0 || qAbs(i - text.size() / 2) < qAbs(best - text.size() / 2)))
                best = i;
        // A caption without a blank stays on one line.
        if (best >= 0)
            text[best] = QLatin1Char('\n');
    }
    b->setText(text);
}
} // namespace

void CDDBAdd::SetCDDBUserTaal()
{
    setWindowTitle(tekst({345}));
    // Kept so setBusy can bring the title back after the waiting text.
    caption_ = windowTitle();
    // Pairs of L2 index and language text number.
    const int labels[][2] = {{0, 174}, {1, 300}, {2, 301}, {3, 33}, {4, 324}, {5, 162},
                             {6, 52},  {7, 323}, {8, 304}, {10, 86}};
    for (const auto &l : labels)
        L2[l[0]]->setText(tekst({l[1]}));
    LeesDisk[0]->setText(tekst({63}));
    Toevoegen->setText(tekst({40}));
    Einde->setText(tekst({36}));
    for (QPushButton *b : {LeesDisk[0], LeesDisk[1], Toevoegen, Einde})
        fitCaption(b);
    CReeks->setText(tekst({306}));
    CMulti->setText(tekst({307}));
    Bestand->setTitle(tekst({10}));
    Afsluiten->setText(tekst({18}));
    Proxy->setText(tekst({62}));
    GracenoteReg->setText(tekst({kTextSettings}));
}

// Entries are listed in text order. A single entry is selected. With none or several, the box
// shows empty text so nothing is chosen silently.
void CDDBAdd::fillChoices(QComboBox *box, bool types)
{
    box->clear();
    dao::Recordset &rs = OpenCursor(types ? RsTypes : RsPlaatsen);
    const QString textField = types ? QStringLiteral("TypeText") : QStringLiteral("PlaatsText");
    rs.setIndex(textField);
    if (rs.recordCount() > 0)
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            box->addItem(rs.value(textField).toString());
    box->setCurrentIndex(box->count() == 1 ? 0 : -1);
    if (box->count() != 1)
        box->setEditText(QString());
    // The shared cursor is left on its number index, not the text index used here.
    rs.setIndex(types ? QStringLiteral("TypeNR") : QStringLiteral("PlaatsNR"));
}

void CDDBAdd::Form_Load()
{
    SetCDDBUserTaal();
    // The program identifies itself by client name and version; there is
    // no registration to check.
    options_ = LoadLookupSettings();
    client_->setSettings(options_);
    // A failure filling either list is passed over so the window still opens.
    try {
        fillChoices(Tipe, true);
    } catch (...) {
    }
    DTP->setDate(QDate::currentDate());
    try {
        fillChoices(Plaats, false);
    } catch (...) {
    }
    // A screen less than 10000 twips high, for example 600 pixels (9000 twips), puts the window at
    // its top edge.
    if (QScreen *s = screen(); s && s->availableGeometry().height() * 15 < 10000)
        move(x(), s->availableGeometry().top());
}

void CDDBAdd::Einde_Click()
{
    if (busy_)
        return;
    // Closing leaves every edit mode: a pending edit is saved first, and one
    // its save refuses keeps the window open.
    if (IsCatalogusOpen() && !SavePendingEdits())
        return;
    // The dialog closes before the main window refreshes its song list of CurSerieNR and leaves
    // add mode.
    done(QDialog::Accepted);
    if (FRMKlanto *w = MainWindow()) {
        if (IsCatalogusOpen())
            w->VulPlaatLijst(CurSerieNR);
        w->ResetEditors();
        w->EndAddModeWithoutEditor();
    }
}

void CDDBAdd::Proxy_Click()
{
    ProxyInfo proxy(options_, this);
    proxy.exec();
    // The client is given options_ again after the proxy dialog closes.
    client_->setSettings(options_);
}

void CDDBAdd::GracenoteReg_Click()
{
    // Settings are reloaded from storage only when the editor returns true.
    if (EditLookupSettings(this)) {
        const cddb::Settings s = LoadLookupSettings();
        options_ = s;
        client_->setSettings(options_);
    }
}

void CDDBAdd::GracenoteAbout_Click()
{
    // The first arg fills %1 and the second fills %2. The three-string arg fills the lowest three
    // markers left, %3 to %5, giving server:port and path on one line, then client name and
    // version.
    MsgBox(tekst({kTextAbout}) + QStringLiteral("\n%1:%2%3\n%4 %5")
                                     .arg(options_.server)
                                     .arg(options_.port)
                                     .arg(options_.path, options_.clientName, options_.clientVersion));
}

// ---- Waiting ------------------------------------------------------------------

void CDDBAdd::setBusy(bool on)
{
    // A counter, not a flag, so overlapping scopes nest. For example, values 1, 2 and back to 1
    // stay busy, and only 0 ends it. Each true pushes one wait cursor and each false pops one, so
    // the cursor stack stays balanced.
    busy_ += on ? 1 : -1;
    const bool b = busy_ > 0;
    // Disabling content_ and the menu holds back input, but painting goes on.
    content_->setEnabled(!b);
    Menu->setEnabled(!b);
    setWindowTitle(b ? tekst({kTextWaiting}) : caption_);
    if (b)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

namespace {
// Busy from construction to destruction. The count also goes back down when the call inside
// throws.
struct BusyScope {
    explicit BusyScope(std::function<void(bool)> set) : set_(std::move(set)) { set_(true); }
    ~BusyScope() { set_(false); }
    std::function<void(bool)> set_;
};
} // namespace

// ---- Reading and looking up -------------------------------------------------------

void CDDBAdd::GetToc()
{
    // Either a drive name or a cue file path, with surrounding blanks removed.
    const QString device = Drive->currentText().trimmed();
    cddb::TocRead read;
    {
        BusyScope scope([this](bool on) { setBusy(on); });
        // A drive may take seconds to spin up; the window keeps painting.
        QThread *reader = QThread::create([&read, device] { read = cddb::readDisc(device); });
        QEventLoop loop;
        connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
        reader->start();
        // When the read is already over, the loop is not entered. Otherwise it runs until the
        // thread finishes, letting paint events through but holding back keys and clicks.
        if (!reader->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        reader->wait();
        delete reader;
    }
    DiscToc = cddb::tocText(read.toc);
    // sendRecord later refuses to submit when the layout is not known.
    tocLayoutKnown_ = read.layoutKnown;
    // An empty text means no usable table. The user is told why and the rows go away.
    if (DiscToc.isEmpty()) {
        MsgBox(TocProblemText(read));
        removeRows();
    }
}

// Shows or hides the carrier fields and the scroll bar together. It does not touch the rows.
void CDDBAdd::ControlsTonen(bool aan)
{
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        L2[i]->setVisible(aan);
    for (QWidget *w : {static_cast<QWidget *>(TTitel), static_cast<QWidget *>(Tipe), static_cast<QWidget *>(TPrijs),
                       static_cast<QWidget *>(TZijde), static_cast<QWidget *>(Plaats), static_cast<QWidget *>(TSN),
                       static_cast<QWidget *>(CMulti), static_cast<QWidget *>(CReeks),
                       static_cast<QWidget *>(VScroll1), static_cast<QWidget *>(DTP)})
        w->setVisible(aan);
    DTP->setDate(QDate::currentDate());
}

const cddb::DiscRecord *CDDBAdd::recordForDisc() const
{
    const QString id = cddb::discIdText(cddb::parseTocText(DiscToc));
    // The held record counts only when its id is the current disc's. A record of another disc
    // gives null.
    return record_ && recordDiscId_ == id ? &*record_ : nullptr;
}

void CDDBAdd::emptyRecordForDisc()
{
    const cddb::Toc toc = cddb::parseTocText(DiscToc);
    cddb::DiscRecord r;
    // One empty title and performer per track, up to kMaxTracks.
    for (int i = 0; i < cddb::trackCount(toc) && i < cddb::kMaxTracks; ++i) {
        r.trackTitles << QString();
        r.trackArtists << QString();
    }
    r.discId = cddb::discIdText(toc);
    record_ = r;
    // With no record read, a submission treats this one as new.
    recordRead_.reset();
    recordDiscId_ = r.discId;
}

void CDDBAdd::ZoekGegevens()
{
    const cddb::Toc toc = cddb::parseTocText(DiscToc);
    const QString id = cddb::discIdText(toc);
    // Beeps, shows the reason, and still loads the disc, using a held record only if it belongs to
    // this disc.
    auto failed = [this](const QString &why) {
        QApplication::beep();
        MsgBox(tekst({kTextLookupFailed}) + QLatin1Char(' ') + why, platform::vbOKOnly | platform::vbExclamation);
        LoadDiscInfo(recordForDisc());
    };
    auto readMatch = [&](const cddb::Match &m) {
        cddb::ReadResult r;
        {
            BusyScope scope([this](bool on) { setBusy(on); });
            r = client_->read(m);
        }
        if (!r.ok) {
            failed(r.error);
            return;
        }
        // record_ and recordRead_ hold the same cleaned copy. Later edits are compared against it
        // when a revision is chosen.
        record_ = WithoutControlCharacters(r.record);
        recordRead_ = record_;
        recordDiscId_ = id;
        LoadDiscInfo(&*record_);
    };

    cddb::QueryResult q;
    {
        BusyScope scope([this](bool on) { setBusy(on); });
        q = client_->query(toc);
    }
    switch (q.status) {
    case cddb::QueryStatus::Failed:
        failed(q.error);
        return;
    case cddb::QueryStatus::Exact:
        readMatch(q.matches.at(0));
        return;
    case cddb::QueryStatus::NoMatch:
        if (MsgBox(tekst({312, 313}), platform::vbYesNo) == platform::vbYes) {
            // Submit reads the table again and edits an empty record. The record it leaves is
            // loaded only if its id matches the disc.
            Submit();
            LoadDiscInfo(recordForDisc());
        } else {
            // Not offering the disc to the service is no reason not to
            // catalogue it: its rows, to be filled in here.
            emptyRecordForDisc();
            LoadDiscInfo(&*record_);
        }
        return;
    case cddb::QueryStatus::Multiple:
    case cddb::QueryStatus::Inexact: {
        const std::optional<int> chosen = ChooseMatch(q.matches, this);
        // No choice, or an index outside the matches, counts as declining. The disc gets empty
        // rows to fill in.
        if (!chosen || *chosen < 0 || *chosen >= q.matches.size()) {
            MsgBox(tekst({314}));
            emptyRecordForDisc();
            LoadDiscInfo(&*record_);
            return;
        }
        readMatch(q.matches.at(*chosen));
        return;
    }
    }
}

void CDDBAdd::Submit()
{
    // Reads the disc again so DiscToc holds this disc, since LeesDisk_Click emptied it.
    GetToc();
    const cddb::Toc toc = cddb::parseTocText(DiscToc);
    if (cddb::trackCount(toc) <= 0)
        return;
    emptyRecordForDisc();
    QString category;
    const int flags = EditDisc(*record_, category, EditorEdit, this);
    // The category is kept even when nothing is sent.
    record_->category = category;
    if (flags & kSubmitFlag)
        sendRecord(toc, category, true);
}

void CDDBAdd::sendRecord(const cddb::Toc &toc, const QString &category, bool tellSubmitted)
{
    // An entry sent under an id that is not the pressed disc's would be
    // found for another disc.
    if (!tocLayoutKnown_) {
        // Checked first, then an e-mail with '@', then that every entry is filled. The first that
        // fails stops the send with its message.
        MsgBox(tekst({kTextLayoutUnknown, kTextLayoutUnknown + 1}), platform::vbOKOnly | platform::vbExclamation);
        return;
    }
    if (!options_.email.contains(QLatin1Char('@'))) {
        MsgBox(tekst({kTextEmailFirst}));
        return;
    }
    const cddb::Unfilled unfilled = cddb::unfilledEntries(*record_, cddb::trackCount(toc));
    if (unfilled.any()) {
        MsgBox(UnfilledMessage(unfilled), platform::vbOKOnly | platform::vbExclamation);
        return;
    }
    // A copy goes out, so record_ keeps its revision if the server refuses.
    cddb::DiscRecord sent = *record_;
    // A changed entry goes out one revision higher, or servers refuse it as
    // the entry they hold.
    sent.revision = cddb::submissionRevision(recordRead_ ? &*recordRead_ : nullptr, sent);
    cddb::SubmitResult r;
    {
        BusyScope scope([this](bool on) { setBusy(on); });
        // An empty category is sent as "misc".
        r = client_->submit(sent, toc, category.isEmpty() ? QStringLiteral("misc") : category);
    }
    if (!r.ok) {
        MsgBox(tekst({kTextSubmitFailed}) + QLatin1Char(' ') + r.error, platform::vbOKOnly | platform::vbExclamation);
        return;
    }
    // Only after the server accepts does record_ take the new revision and become the read
    // baseline, so a further change counts from it.
    record_->revision = sent.revision;
    recordRead_ = *record_;
    if (tellSubmitted)
        MsgBox(QStringLiteral("Disc was submitted."));
}

void CDDBAdd::LeesDisk_Click(int index)
{
    if (busy_)
        return;
    GetToc();
    // A table whose first offset is too large is refused before any lookup.
    if (FirstOffsetTooLarge(DiscToc)) {
        MsgBox(tekst({211, 212, 213}));
        return;
    }
    if (!DiscToc.isEmpty()) {
        ControlsTonen(true);
        ZoekGegevens();
        // "Lees Tijden" still runs the lookup, then clears every title and performer, keeping the
        // times and carrier fields.
        if (index == 1) {
            for (int i = 1; i <= int(rows_.size()); ++i) {
                Lied(i)->clear();
                Performer(i)->clear();
            }
        }
        if (!TTitel->text().isEmpty())
            Toevoegen->setEnabled(true);
        // Emptied so a later action reads the disc again.
        DiscToc.clear();
    } else {
        // No disc: storing is switched off and the carrier fields are hidden.
        Toevoegen->setEnabled(false);
        ControlsTonen(false);
    }
}

void CDDBAdd::Gracenote_Click(int index)
{
    if (busy_)
        return;
    GetToc();
    const cddb::Toc toc = cddb::parseTocText(DiscToc);
    const QString id = cddb::discIdText(toc);
    // View and edit query the service first. A record is read only for an exact or chosen match,
    // and a failed read leaves record_ as it was. New skips the lookup.
    if (index != 3 && !DiscToc.isEmpty()) {
        cddb::QueryResult q;
        {
            BusyScope scope([this](bool on) { setBusy(on); });
            q = client_->query(toc);
        }
        std::optional<cddb::Match> match;
        if (q.status == cddb::QueryStatus::Exact)
            match = q.matches.at(0);
        else if (q.status == cddb::QueryStatus::Multiple || q.status == cddb::QueryStatus::Inexact) {
            const std::optional<int> chosen = ChooseMatch(q.matches, this);
            if (chosen && *chosen >= 0 && *chosen < q.matches.size())
                match = q.matches.at(*chosen);
        }
        if (match) {
            cddb::ReadResult r;
            {
                BusyScope scope([this](bool on) { setBusy(on); });
                r = client_->read(*match);
            }
            if (r.ok) {
                record_ = WithoutControlCharacters(r.record);
                recordRead_ = record_;
                recordDiscId_ = id;
            }
        }
    }
    if (DiscToc.isEmpty())
        return;
    const int mode = index == 1 ? EditorView : index == 2 ? EditorEdit : EditorNew;
    // Another disc's record is never offered, nor submitted, for this one.
    if (mode == EditorNew || !recordForDisc())
        emptyRecordForDisc();
    // A record may hold fewer tracks than the disc: the editor shows every
    // track, or a submission could never be completed.
    cddb::padTracks(*record_, cddb::trackCount(toc));
    QString category = record_->category;
    const int flags = EditDisc(*record_, category, mode, this);
    record_->category = category;
    // A viewed record is never sent, whatever the editor returns.
    if ((flags & kSubmitFlag) && mode != EditorView)
        sendRecord(toc, category, false);
}

// ---- Grid editing --------------------------------------------------------------------

void CDDBAdd::ZetControls()
{
    std::optional<int> tag;
    // Walks up from the focus to the row area and takes the first numeric tag. This is needed
    // because inner parts of a time box carry none. With no tag, nullopt goes to CentredScroll.
    for (QWidget *w = focusWidget(); w && w != rowsArea_; w = w->parentWidget()) {
        bool ok = false;
        const int t = ControlTag(w).toInt(&ok);
        if (ok) {
            tag = t;
            break;
        }
    }
    VScroll1->setValue(CentredScroll(tag, VScroll1->maximum()));
}

void CDDBAdd::VScroll1_Change()
{
    // The suggestion list would no longer sit under its box, so it is hidden.
    lstKiesUitvoerder->hide();
    // All four controls of a row share the tag, so the time box's tag places the row.
    for (int i = 1; i <= int(rows_.size()); ++i)
        placeRow(i, ControlTag(Tijd(i)).toInt());
}

void CDDBAdd::pagingCheck()
{
    QWidget *active = focusWidget();
    if (!active || rowOf(active) == 0)
        return;
    // The focused row's top, relative to the visible part, decides the new scroll value.
    const int top = ControlTag(active).toInt() - VScroll1->value();
    VScroll1->setValue(PagedScroll(top, VScroll1->value(), VScroll1->maximum()));
}

void CDDBAdd::Split_Click(int index)
{
    QWidget *active = focusWidget();
    const int k = rowOf(active);
    // Acts only from a row's song box. When SplitTitle finds no split, the row stays as it is.
    if (k == 0 || active != Lied(k))
        return;
    const QChar separators[] = {QLatin1Char('-'), QLatin1Char(','), QLatin1Char('/')};
    QString performer, title;
    if (!SplitTitle(Lied(k)->text(), separators[index], performer, title))
        return;
    Lied(k)->setText(title);
    // Setting the performer goes through Performer_Change, so without several performers the text
    // also reaches the other rows.
    Performer(k)->setText(performer);
}

void CDDBAdd::Wissel_Click()
{
    QWidget *active = focusWidget();
    const int k = rowOf(active);
    // Swaps song and performer of the focused row, from either box.
    if (k == 0 || (active != Lied(k) && active != Performer(k)))
        return;
    const QString title = Lied(k)->text();
    Lied(k)->setText(Performer(k)->text());
    Performer(k)->setText(title);
}

void CDDBAdd::CMulti_Click()
{
    const bool multi = CMulti->isChecked();
    for (int i = 2; i <= int(rows_.size()); ++i) {
        Performer(i)->setEnabled(multi);
        // With one performer, rows 2 and on take row 1's text.
        if (!multi)
            Performer(i)->setText(Performer(1)->text());
    }
}

void CDDBAdd::Performer_Change(int k)
{
    // copying_ stops the setText calls below from re-entering for each copied row. k beyond rows_
    // guards a signal from a row that is already gone.
    if (copying_ || k > int(rows_.size()))
        return;
    if (!CMulti->isChecked()) {
        copying_ = true;
        for (int i = 2; i <= int(rows_.size()); ++i)
            Performer(i)->setText(Performer(1)->text());
        copying_ = false;
    }
    FRMKlanto *w = MainWindow();
    // Suggestions appear only while the main window's option is checked and the box has the focus,
    // so texts set in code open no list.
    if (w && w->SelectUitvoerders && w->SelectUitvoerders->isChecked() && Performer(k)->hasFocus())
        showSuggestions(k);
}

void CDDBAdd::showSuggestions(int k)
{
    QLineEdit *box = Performer(k);
    // Remembered so a pick from the list goes back to this row.
    suggestionRow_ = k;
    ShowUitvoerderSuggesties(box, lstKiesUitvoerder);
    if (lstKiesUitvoerder->count() == 0) {
        lstKiesUitvoerder->hide();
        return;
    }
    // Under the box, or above it where the window ends first.
    const QRect at(box->mapTo(content_, QPoint(0, 0)), box->size());
    // At most 8 entries tall. For example, 8 rows of 18 pixels plus a 1-pixel frame give 146. With
    // the box bottom at 500, 501 + 146 passes 547, so the list goes above the box.
    const int rows = qMin(int(lstKiesUitvoerder->count()), 8);
    const int height = rows * lstKiesUitvoerder->sizeHintForRow(0) + 2 * lstKiesUitvoerder->frameWidth();
    int top = at.bottom() + 1;
    if (top + height > content_->height())
        top = qMax(0, at.top() - height);
    lstKiesUitvoerder->setGeometry(at.left(), top, at.width(), height);
    lstKiesUitvoerder->raise();
}

void CDDBAdd::lstKiesUitvoerder_DblClick()
{
    QListWidgetItem *item = lstKiesUitvoerder->currentItem();
    const int k = suggestionRow_;
    // Checked against rowCount_ because the rows may have changed since the list was shown.
    if (!item || k < 1 || k > rowCount_)
        return;
    lstKiesUitvoerder->hide();
    Performer(k)->setText(item->text());
    // A disabled box cannot take the focus, so it is only given the text.
    if (Performer(k)->isEnabled())
        Performer(k)->setFocus(Qt::OtherFocusReason);
}

void CDDBAdd::Performer_GotFocus(int k)
{
    // Guards against a focus event arriving while this one is still being handled.
    if (performerBusy_)
        return;
    performerBusy_ = true;
    SelectAllText(Performer(k));
    ZetControls();
    if (IsCatalogusOpen())
        ZoekUitvoerderBijLied(Lied(k), Performer(k));
    performerBusy_ = false;
}

bool CDDBAdd::typedKey(QLineEdit *box, QKeyEvent *event, const std::function<int(int)> &rule)
{
    const int typed = typedCharacter(event);
    // Non-typing keys and read-only boxes keep their default handling.
    if (typed == 0 || box->isReadOnly())
        return false;
    // A rule result of 0 drops the key, the same character lets the box insert it, and any other
    // character is inserted instead. For example, a rule giving 'A' for a typed 'a' puts 'A' in
    // and consumes the press.
    const int key = rule(typed);
    if (key == 0)
        return true;
    if (key == typed)
        return false;
    const char32_t put = char32_t(key);
    box->insert(QString::fromUcs4(&put, 1));
    return true;
}

std::function<int(int)> CDDBAdd::keyRule(QLineEdit *box) const
{
    // Each rule reads the box's text, caret and selection when the key comes, not when the rule is
    // made.
    if (box == TSN)
        return [box](int c) { return SerieKey(box->text(), insertionPoint(box), int(box->selectedText().size()), c); };
    if (box == TZijde)
        return [box](int c) { return ZijdeKey(box->text(), int(box->selectedText().size()), c); };
    const int limit = box == TTitel ? kTitelSize : kLiedSize;
    return [box, limit](int c) {
        return WordCapitalKey(box->text(), insertionPoint(box), int(box->selectedText().size()), c, limit);
    };
}

bool CDDBAdd::gridKey(int k, QObject *watched, QKeyEvent *e)
{
    // At least 1, so NextRow has a range even with no rows in use.
    const int n = rowCount_ > 0 ? rowCount_ : 1;
    if (watched == Lied(k)) {
        // Up and down move to the next song box and bring it into view. The press is not consumed.
        if (isUp(e) || isDown(e)) {
            Lied(NextRow(k, n, isDown(e)))->setFocus(Qt::OtherFocusReason);
            ZetControls();
            return false;
        }
        return typedKey(Lied(k), e, keyRule(Lied(k)));
    }
    if (watched == Performer(k)) {
        bool consumed = false;
        // Performer arrows move only with several performers, since the other rows' boxes are
        // disabled otherwise.
        if ((isUp(e) || isDown(e)) && CMulti->isChecked())
            Performer(NextRow(k, n, isDown(e)))->setFocus(Qt::OtherFocusReason);
        else
            consumed = typedKey(Performer(k), e, keyRule(Performer(k)));
        pagingCheck();
        return consumed;
    }
    if (watched == Tijd(k)) {
        bool consumed = false;
        const bool modifier = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // With Shift, Ctrl or Alt held, the arrows move between rows and every other such key is
        // swallowed. Tab, Backtab and the modifier presses themselves still pass. Plain keys stay
        // with the time box.
        if (modifier && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab && e->key() != Qt::Key_Shift
            && e->key() != Qt::Key_Control && e->key() != Qt::Key_Alt) {
            if (isUp(e) || isDown(e))
                Tijd(NextRow(k, n, isDown(e)))->setFocus(Qt::OtherFocusReason);
            consumed = true;
        }
        pagingCheck();
        return consumed;
    }
    return false;
}

// ---- Carrier fields --------------------------------------------------------------------

void CDDBAdd::fillFromCarrier(const QString &serie)
{
    const std::optional<StoredCarrier> c = FindCarrier(serie);
    if (!c)
        return;
    // Only empty fields are filled from the stored carrier. The purchase date is always replaced.
    if (TPrijs->text().isEmpty() && c->prijs)
        TPrijs->setText(PriceText(*c->prijs));
    if (Plaats->currentText().isEmpty() && !c->plaats.isEmpty())
        Plaats->setEditText(c->plaats);
    if (Tipe->currentText().isEmpty() && !c->type.isEmpty())
        Tipe->setEditText(c->type);
    DTP->setDate(c->koopDatum);
}

void CDDBAdd::TSN_LostFocus()
{
    if (TSN->text().isEmpty())
        return;
    // The title comes from the serie number when none is typed. The carrier's details follow only
    // if a title is then known.
    if (TTitel->text().isEmpty())
        TTitel->setText(GetTitelBySerie(TSN->text()));
    if (!TTitel->text().isEmpty())
        fillFromCarrier(TSN->text());
    GegevensDisk();
}

void CDDBAdd::TTitel_LostFocus()
{
    if (TTitel->text().isEmpty())
        return;
    if (TSN->text().isEmpty()) {
        // The serie number comes from the title when none is typed.
        TSN->setText(GetSerieByTitel(TTitel->text()));
        if (!TSN->text().isEmpty())
            fillFromCarrier(TSN->text());
    }
    GegevensDisk();
}

void CDDBAdd::TZijde_LostFocus()
{
    if (!TTitel->text().isEmpty() && !TSN->text().isEmpty() && !TZijde->text().isEmpty())
        GegevensDisk();
}

void CDDBAdd::GegevensDisk()
{
    // Without a side there are no stored songs to look up. A carrier that is not stored, or any
    // failure reading it, leaves the rows as they are.
    if (TZijde->text().isEmpty())
        return;
    QList<StoredSong> songs;
    try {
        if (!FindCarrier(TSN->text()))
            return;
        // A side that is not a number reads as 0.
        songs = StoredSongs(TSN->text(), TZijde->text().toInt());
    } catch (...) {
        return;
    }
    // A song fills the row of its own number, so storing the rows again
    // gives every song back its number.
    for (const StoredSong &s : songs) {
        // Songs numbered outside the rows in use are skipped: with 10 rows, songs 11 and 12 fill
        // nothing. Only empty boxes are filled.
        if (s.nr < 1 || s.nr > rowCount_)
            continue;
        if (Lied(s.nr)->text().isEmpty())
            Lied(s.nr)->setText(s.lied);
        if (Performer(s.nr)->text().isEmpty())
            Performer(s.nr)->setText(s.uitvoerder);
    }
}

void CDDBAdd::newName(QComboBox *box, bool type)
{
    const QString name = box->currentText();
    if (name.isEmpty())
        return;
    // A known name needs nothing. An unknown one is offered for adding, and a refusal empties the
    // box.
    if (type ? TypeExists(name) : PlaatsExists(name))
        return;
    if (MsgBox(tekst({type ? 305 : 324, 104}), platform::vbYesNo | platform::vbDefaultButton1) != platform::vbYes) {
        box->setEditText(QString());
        return;
    }
    if (!(type ? AddType(name) : AddPlaats(name)))
        return;
    // The new name is added and selected here, and the main window's lists are refilled to include
    // it.
    box->addItem(name);
    box->setCurrentIndex(box->count() - 1);
    if (FRMKlanto *w = MainWindow()) {
        if (type)
            w->VulSoorten();
        else
            w->VulPlaatsen();
        w->ResetEditors();
    }
}

void CDDBAdd::Tipe_LostFocus() { newName(Tipe, true); }
void CDDBAdd::Plaats_LostFocus() { newName(Plaats, false); }

// ---- Storing -----------------------------------------------------------------------------

void CDDBAdd::Toevoegen_Click()
{
    if (busy_)
        return;
    DiscForm form;
    form.serie = TSN->text();
    form.titel = TTitel->text();
    form.type = Tipe->currentText();
    form.plaats = Plaats->currentText();
    form.zijde = TZijde->text();
    form.prijs = TPrijs->text();
    // A partly checked box counts as checked.
    form.multi = CMulti->checkState() != Qt::Unchecked;
    form.reeks = CReeks->checkState() != Qt::Unchecked;
    form.koopDatum = DTP->date();
    // Only the rows in use go into the form.
    for (int i = 1; i <= rowCount_; ++i)
        form.rows.append(DiscRow{i, Lied(i)->text(), Performer(i)->text(), Tijd(i)->time()});

    const StoreResult r = StoreDisc(form);
    // StoreDisc names the first required field that is missing, and the focus goes there.
    switch (r.missing) {
    case RequiredField::Titel:
        TTitel->setFocus();
        return;
    case RequiredField::Type:
        Tipe->setFocus();
        return;
    case RequiredField::Zijde:
        TZijde->setFocus();
        return;
    case RequiredField::Serie:
        TSN->setFocus();
        return;
    case RequiredField::Plaats:
        Plaats->setFocus();
        return;
    case RequiredField::None:
        break;
    }
    // A failed store stops here only when no carrier was stored. Otherwise the main window still
    // shows what got in.
    if (r.outcome == StoreOutcome::Failed && !FindCarrier(r.serie))
        return;
    CurSerieNR = r.serie;
    if (FRMKlanto *w = MainWindow()) {
        w->VulTitelLijst();
        w->SelectCurrentTitel();
        w->VulPlaatLijst(CurSerieNR);
    }
    // The stored message comes only for a complete store.
    if (r.outcome == StoreOutcome::Stored)
        MsgBox(tekst({318}));
}

// ---- Events --------------------------------------------------------------------------------

void CDDBAdd::watch(QWidget *control)
{
    control->installEventFilter(this);
    // Children that exist now, at any depth, get the filter too, so keys in a combo's inner line
    // box or a time box's parts arrive here.
    for (QWidget *part : control->findChildren<QWidget *>())
        part->installEventFilter(this);
}

bool CDDBAdd::isWindowShortcut(const QKeyEvent *event) const
{
    // The press as a key sequence, compared with the shortcuts of the split and swap actions.
    const QKeySequence key(event->keyCombination());
    for (const QAction *a : {Split[0], Split[1], Split[2], Wissel})
        if (a && !a->shortcut().isEmpty() && a->shortcut() == key)
            return true;
    return false;
}

bool CDDBAdd::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The window's menu keys come before a box's own binding of the same key
    // (Ctrl+U would empty a line box).
    if (type == QEvent::ShortcutOverride && isWindowShortcut(static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    if (type == QEvent::Wheel && watched == rowsArea_) {
        if (!VScroll1->isHidden()) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            // The wheel is passed to the scroll bar without a local position, since the row area's
            // coordinates mean nothing there. While the bar is hidden, the wheel is swallowed.
            QWheelEvent passed(QPointF(), wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                               wheel->pointingDevice());
            QApplication::sendEvent(VScroll1, &passed);
        }
        event->accept();
        return true;
    }
    // While waiting, keys and focus changes get no handling of their own.
    if (busy_)
        return QDialog::eventFilter(watched, event);
    bool consumed = false;
    if (type == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        platform::guarded([&] {
            // Row controls go through the grid rules. The three carrier line boxes use their
            // typing rules.
            if (const int k = rowOf(watched)) {
                consumed = gridKey(k, watched, e);
            } else if (watched == TSN || watched == TTitel || watched == TZijde) {
                auto *box = static_cast<QLineEdit *>(watched);
                consumed = typedKey(box, e, keyRule(box));
            }
        });
        return consumed;
    }
    if (type == QEvent::FocusIn) {
        // The list stays only when the focus goes to it or to the box it belongs to.
        if (watched != lstKiesUitvoerder
            && (suggestionRow_ < 1 || suggestionRow_ > rowCount_ || watched != Performer(suggestionRow_)))
            lstKiesUitvoerder->hide();
        if (const int k = rowOf(watched)) {
            platform::guarded([&] {
                if (watched == Performer(k))
                    Performer_GotFocus(k);
                else
                    ZetControls();
            });
        }
        return false;
    }
    if (type == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A popup or another window taking the focus is no leaving of the box.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        // The caret returns to the start so a long row text shows its beginning.
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && rowOf(box))
            box->setCursorPosition(0);
        if (watched == TSN)
            platform::guarded([this] { TSN_LostFocus(); });
        else if (watched == TTitel)
            platform::guarded([this] { TTitel_LostFocus(); });
        else if (watched == TZijde)
            platform::guarded([this] { TZijde_LostFocus(); });
        else if (watched == Tipe)
            platform::guarded([this] { Tipe_LostFocus(); });
        else if (watched == Plaats)
            platform::guarded([this] { Plaats_LostFocus(); });
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void CDDBAdd::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through Einde_Click rather than QDialog's reject, so pending edits are saved and
    // the main window is updated.
    if (event->key() == Qt::Key_Escape) {
        handle([this] { Einde_Click(); });
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDDBAdd::closeEvent(QCloseEvent *event)
{
    // The close box while waiting would pull the window from under the call.
    if (busy_) {
        event->ignore();
        return;
    }
    // A lookup in progress is stopped. The close does not update the main window the way
    // Einde_Click does.
    client_->abort();
    event->accept();
    QDialog::done(QDialog::Rejected);
}

void InstallCdLookup(FRMKlanto &window)
{
    // Without the main window's CDDB action there is nothing to connect.
    if (!window.CDDB)
        return;
    QObject::connect(window.CDDB, &QAction::triggered, &window, [] {
        platform::guarded([] {
            if (!IsCatalogusOpen())
                return;
            // What the window stores refills the lists and resets the editors
            // behind it: a pending edit is saved first, and one its save
            // refuses keeps the window from opening.
            if (!SavePendingEdits())
                return;
            // Built on the stack without a parent and loaded before exec. It is destroyed when the
            // modal run ends.
            CDDBAdd form(nullptr);
            form.setModal(true);
            form.Form_Load();
            form.exec();
        });
    });
}

#include "search/search_window.h"

#include "catalogue/catalogue_state.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/layout_store.h"
#include "platform/db/dao_types.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/tabs/page_control.h"
#include "platform/text/stored_number.h"
#include "platform/print/page_printer.h"
#include "platform/ui/message_service.h"
#include "printing/page_sheet.h"
#include "search/search_hooks.h"
#include "search/search_layout.h"
#include "search/search_query.h"
#include "shared/failure_text.h"
#include "shared/input_routines.h"
#include "shared/regkeys.h"
#include "shared/sort_arrow.h"
#include "shared/taal.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScopeGuard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidgetItem>

#include <cmath>

namespace {

const QColor kMarked(255, 0, 0);

// Design sizes of the row controls, twips.
constexpr double kLabelWidth = 1575;
constexpr double kLabelHeight = 255;
constexpr double kOperatorWidth = 800;
constexpr double kValueWidth = 1400;
constexpr double kValueHeight = 375;
// The window as designed, before a stored size applies.
constexpr double kDesignWidth = 12000;
constexpr double kDesignHeight = 8000;
constexpr double kStatusTop = 120;
constexpr double kStatusHeight = 300;
constexpr int kMinimumColumnTwips = 150;

int pixels(double twips, const QWidget *w) { return platform::twipsToPixels(twips, w); }

// Whole pixels that hold at least the twips, so a size set is never read back smaller.
int pixelsAtLeast(double twips, const QWidget *w)
{
    return int(std::ceil(twips * platform::logicalDpi(w) / platform::kTwipsPerInch - 1e-9));
}

// The twips a result column needs for its header and the fixed-form values
// among the samples (free text does not count), in the list's font.
int twipsShowing(const platform::ListView *list, int column, const QStringList &samples)
{
    int need = list->header()->sectionSizeHint(column);
    // A cell keeps the focus frame's margin and a pixel clear on either side.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (const QString &sample : samples)
        need = qMax(need, list->fontMetrics().horizontalAdvance(sample) + 2 * margin);
    return int(std::ceil(need * platform::kTwipsPerInch / platform::logicalDpi(list) - 1e-9));
}

// The widest values of the columns with a fixed form: two digits of side,
// four of number, a time, both flags, a price of 9999.99 and a whole date.
QList<QStringList> typicalResultCells()
{
    const CellFormat format(GetTaalTekst({101}), GetTaalTekst({102}));
    SearchResult wide;
    wide.zijde = 88;
    wide.nr = 8888;
    wide.tijd = dao::toDateValue(QTime(0, 0, 0));
    wide.prijs = 9999.99;
    wide.koopDatum = dao::toDateValue(QDate(2000, 12, 28));
    QList<QStringList> rows;
    for (const bool flag : {true, false}) {
        wide.reeks = flag;
        wide.multi = flag;
        rows << ResultCells(wide, format);
    }
    return rows;
}

// Pixels an operator list needs to show its chosen entry whole.
int operatorListWidth(const QComboBox *list)
{
    QStyleOptionComboBox opt;
    opt.initFrom(list);
    opt.currentText = list->currentText();
    const QSize text(list->fontMetrics().horizontalAdvance(opt.currentText), list->fontMetrics().height());
    return qMax(pixels(kOperatorWidth, list),
                list->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, list).width());
}

bool isTextBoxRow(RowKind kind) { return kind == RowKind::Text || kind == RowKind::Number || kind == RowKind::Price; }
bool isListRow(RowKind kind) { return kind == RowKind::List || kind == RowKind::YesNo; }

// A stored number, or nullopt for an empty or unreadable value.
std::optional<double> storedNumber(const QString &name)
{
    return platform::ReadStoredNumber(GetRegValue(HKEY_LOCAL_MACHINE, QString::fromLatin1(kZoekLayoutKey), name));
}

// The songs-list row's side and number as stored, from its item data when it
// carries them, else read from its cells.
std::pair<qint64, qint64> plaatKeys(platform::ListView *plaat, int row)
{
    const QTreeWidgetItem *item = plaat->rowItem(row);
    const QVariant zijde = item ? item->data(0, kPlaatZijdeRole) : QVariant();
    const QVariant nr = item ? item->data(0, kPlaatNrRole) : QVariant();
    return {zijde.isValid() ? zijde.toLongLong() : LeadingNumber(plaat->text(row, 2)),
            nr.isValid() ? nr.toLongLong() : LeadingNumber(plaat->text(row, 3))};
}

// The songs-list rows of one song, by its keys.
QList<int> plaatRowsOf(platform::ListView *plaat, qint64 zijde, qint64 nr)
{
    QList<int> rows;
    for (int r = 0; r < plaat->rowCount(); ++r)
        if (plaatKeys(plaat, r) == std::pair<qint64, qint64>(zijde, nr))
            rows.append(r);
    return rows;
}

// A list row that also holds its song's keys: one small object a row instead
// of a stored value for every cell and role.
class ResultRow final : public platform::ListRow {
public:
    explicit ResultRow(const ResultRowData &row)
        : platform::ListRow(row.songCells), serie_(row.serie), zijde_(row.zijde.toLongLong()), nr_(row.nr.toLongLong()),
          songCells_(qint8(row.songCells.size())), zijdeNull_(row.zijde.isNull()), nrNull_(row.nr.isNull()),
          carrierCells_(row.carrierCells)
    {
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            switch (role) {
            case kResultSerieRole: return serie_;
            case kResultZijdeRole: return zijdeNull_ ? QVariant() : QVariant(zijde_);
            case kResultNrRole: return nrNull_ ? QVariant() : QVariant(nr_);
            default: break;
            }
        }
        // The carrier's cells, shared with its other songs' rows, unless a
        // text was set on the row since.
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= songCells_) {
            if (QVariant set = QTreeWidgetItem::data(column, role); set.isValid())
                return set;
            if (column - songCells_ < carrierCells_.size())
                return carrierCells_.at(column - songCells_);
        }
        return platform::ListRow::data(column, role);
    }

private:
    QString serie_;
    qint64 zijde_;
    qint64 nr_;
    qint8 songCells_;
    bool zijdeNull_;
    bool nrNull_;
    QStringList carrierCells_;
};

// The wait cursor while the list sorts many rows (the sort runs in one go).
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The wait cursor and the progress bar through a long search. The window
// repaints now and then; user input waits until the search has ended, so
// nothing can change the rows or start another search halfway. While the rows
// are read their number is not known yet and the bar only shows that work goes
// on; the list is then filled against the exact number read.
class BusyWindow {
public:
    explicit BusyWindow(QProgressBar &bar) : bar_(&bar)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bar.setRange(0, 0);
        bar.show();
        clock_.start();
        pump();
    }
    ~BusyWindow() { end(); }
    BusyWindow(const BusyWindow &) = delete;
    BusyWindow &operator=(const BusyWindow &) = delete;

    // Rows read so far.
    void reading()
    {
        if (due())
            pump();
    }

    // The fill begins: the bar runs to the number of rows read. It shows that
    // at once, however quickly the read went.
    void filling(int total)
    {
        if (ended_ || !bar_)
            return;
        bar_->setRange(0, total);
        bar_->setValue(0);
        pump();
    }

    // Rows of the list made so far.
    void filled(int done)
    {
        if (!due())
            return;
        bar_->setValue(qMin(done, bar_->maximum()));
        pump();
    }

    void end()
    {
        if (ended_)
            return;
        ended_ = true;
        if (bar_)
            bar_->hide();
        QApplication::restoreOverrideCursor();
    }

private:
    static constexpr qint64 kPumpMs = 50;

    bool due() const { return !ended_ && bar_ && clock_.elapsed() - lastPump_ >= kPumpMs; }

    void pump()
    {
        lastPump_ = clock_.elapsed();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    QPointer<QProgressBar> bar_; // the window may go while events run
    QElapsedTimer clock_;
    qint64 lastPump_ = 0;
    bool ended_ = false;
};

// The list's rows for the results, already in the list's order.
QList<QTreeWidgetItem *> ResultItems(const QList<ResultRowData> &rows, int sortColumn, Qt::SortOrder order,
                                     const std::function<void(int done)> &progress)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (int i : ResultOrder(rows.size(), [&](int row) { return rows.at(row).cell(sortColumn); }, order)) {
        items.append(new ResultRow(rows.at(i)));
        if (items.size() % 1024 == 0)
            progress(int(items.size()));
    }
    return items;
}

} // namespace

template <typename F>
void frmZoekSpeciaal::handle(const char *where, F body)
{
    platform::guarded(body, QString::fromLatin1(where));
}

frmZoekSpeciaal::frmZoekSpeciaal(FRMKlanto &main, QWidget *parent) : QDialog(parent), main_(main)
{
    setObjectName(QStringLiteral("frmZoekSpeciaal"));
    setWindowTitle(GetTaalTekst({2171}));
    setModal(true);
    Form_Load();
    qApp->installEventFilter(this);
}

frmZoekSpeciaal::~frmZoekSpeciaal() { qApp->removeEventFilter(this); }

QTimeEdit *frmZoekSpeciaal::timePicker(int which) const
{
    return static_cast<QTimeEdit *>(which == 1 ? DTP1[5] : DTP2[5]);
}

DatePicker *frmZoekSpeciaal::datePicker(int which) const
{
    return static_cast<DatePicker *>(which == 1 ? DTP1[14] : DTP2[14]);
}

// ---- Loading -----------------------------------------------------------------

void frmZoekSpeciaal::Form_Load()
{
    resize(pixels(kDesignWidth, this), pixels(kDesignHeight, this));
    buildToolbar();
    buildRows();
    buildResultList();

    for (const RowDescription &d : RowDescriptions()) {
        const QSignalBlocker quiet(Combo1[d.row]);
        Combo1[d.row]->addItems(OperatorTexts(d.operators));
        Combo1[d.row]->setCurrentIndex(-1);
        // The list is narrower than its longer entries; its drop-down shows them whole.
        Combo1[d.row]->view()->setMinimumWidth(Combo1[d.row]->view()->sizeHintForColumn(0) + 8);
    }
    fillList(Combo2[9], Combo3[9], QStringLiteral("Types"), QStringLiteral("TypeText"), QStringLiteral("TypeText"));
    for (int r : {10, 11})
        for (QComboBox *c : {Combo2[r], Combo3[r]}) {
            const QSignalBlocker quiet(c);
            c->addItems({GetTaalTekst({101}), GetTaalTekst({102})});
            c->setCurrentIndex(-1);
        }
    fillList(Combo2[13], Combo3[13], QStringLiteral("Plaatsen"), QStringLiteral("PlaatsText"),
             QStringLiteral("PlaatsText"));
    for (const RowDescription &d : RowDescriptions()) {
        Label1[d.row]->setText(GetTaalTekst({d.captionText}));
        Label1[d.row]->setToolTip(Label1[d.row]->text());
    }

    restoreLayout();
    datePicker(1)->setDate(QDate());
    datePicker(2)->setDate(QDate());
}

void frmZoekSpeciaal::fillList(QComboBox *a, QComboBox *b, const QString &table, const QString &index,
                               const QString &field)
{
    const QSignalBlocker quietA(a);
    const QSignalBlocker quietB(b);
    dao::Recordset &rs = OpenCursor(table == QLatin1String("Types") ? RsTypes : RsPlaatsen);
    rs.setIndex(index);
    if (rs.recordCount() > 0) {
        rs.moveFirst();
        for (; !rs.eof(); rs.moveNext()) {
            const QVariant v = rs.value(field);
            const QString name = v.isNull() ? QString() : v.toString();
            a->addItem(name);
            b->addItem(name);
        }
    }
    a->setCurrentIndex(-1);
    b->setCurrentIndex(-1);
}

void frmZoekSpeciaal::buildToolbar()
{
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar->setMovable(false);
    Toolbar->setIconSize(QSize(24, 24));
    QStyle *s = style();
    const struct {
        int position;
        int text;
        QIcon icon;
    } buttons[] = {
        {1, 210, QIcon::fromTheme(QStringLiteral("edit-find"), s->standardIcon(QStyle::SP_FileDialogContentsView))},
        {3, 36, QIcon::fromTheme(QStringLiteral("window-close"), s->standardIcon(QStyle::SP_DialogCloseButton))},
        {5, 7, QIcon::fromTheme(QStringLiteral("document-print"), s->standardIcon(QStyle::SP_DialogSaveButton))},
        {7, 189, QIcon::fromTheme(QStringLiteral("zoom-fit-best"), s->standardIcon(QStyle::SP_TitleBarMaxButton))},
        {9, 188, QIcon()},
    };
    for (const auto &b : buttons) {
        if (b.position > 1)
            Toolbar->addSeparator();
        QAction *a = Toolbar->addAction(b.icon, GetTaalTekst({b.text}));
        ToolButton[size_t(b.position)] = a;
        const int position = b.position;
        connect(a, &QAction::triggered, this, [this, position] {
            handle("frmZoekSpeciaal.Toolbar_ButtonClick", [&] { Toolbar_ButtonClick(position); });
        });
    }
    Toolbar->adjustSize();
    Toolbar->move(0, 0);

    Status = new QProgressBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setMinimum(0);
    Status->setTextVisible(false);
    Status->hide();
}

void frmZoekSpeciaal::buildRows()
{
    QWidget *previous = nullptr;
    auto chain = [&](QWidget *w) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    };
    for (const RowDescription &d : RowDescriptions()) {
        const int r = d.row;
        Label1[r] = new QLabel(this);
        Label1[r]->setTextFormat(Qt::PlainText);
        Label1[r]->resize(pixels(kLabelWidth, this), pixels(kLabelHeight, this));
        Combo1[r] = new QComboBox(this);
        Combo1[r]->setObjectName(QStringLiteral("Combo1_%1").arg(r));
        Combo1[r]->resize(pixels(kOperatorWidth, this), pixels(kValueHeight, this));
        Combo1[r]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        Combo1[r]->installEventFilter(this);
        connect(Combo1[r], &QComboBox::currentIndexChanged, this,
                [this, r] { handle("frmZoekSpeciaal.Combo1_Click", [&] { Combo1_Click(r); }); });
        chain(Combo1[r]);

        QWidget *first = nullptr;
        QWidget *second = nullptr;
        if (isTextBoxRow(d.kind)) {
            Text1[r] = new QLineEdit(this);
            Text3[r] = new QLineEdit(this);
            Text1[r]->setObjectName(QStringLiteral("Text1_%1").arg(r));
            Text3[r]->setObjectName(QStringLiteral("Text3_%1").arg(r));
            connect(Text1[r], &QLineEdit::textChanged, this,
                    [this, r] { handle("frmZoekSpeciaal.Text1_Change", [&] { Text1_Change(r); }); });
            if (d.kind == RowKind::Number)
                Text1[r]->installEventFilter(this);
            else if (d.kind == RowKind::Price)
                installPrijsFilter(Text1[r]);
            first = Text1[r];
            second = Text3[r];
        } else if (isListRow(d.kind)) {
            Combo2[r] = new QComboBox(this);
            Combo3[r] = new QComboBox(this);
            Combo2[r]->setObjectName(QStringLiteral("Combo2_%1").arg(r));
            Combo3[r]->setObjectName(QStringLiteral("Combo3_%1").arg(r));
            connect(Combo2[r], &QComboBox::currentIndexChanged, this,
                    [this, r] { handle("frmZoekSpeciaal.Combo2_Click", [&] { Combo2_Click(r); }); });
            first = Combo2[r];
            second = Combo3[r];
        } else if (d.kind == RowKind::Time) {
            for (auto *slot : {&DTP1[r], &DTP2[r]}) {
                auto *t = new QTimeEdit(QTime(0, 0), this);
                t->setDisplayFormat(QStringLiteral("mm:ss"));
                *slot = t;
            }
            first = DTP1[r];
            second = DTP2[r];
        } else {
            // The whole date, as every date picker shows it: the row makes room.
            DTP1[r] = new DatePicker(this);
            DTP2[r] = new DatePicker(this);
            first = DTP1[r];
            second = DTP2[r];
        }
        for (QWidget *w : {first, second})
            w->resize(pixels(kValueWidth, this), pixels(kValueHeight, this));
        chain(first);
        chain(second);
        second->hide();
    }
}

void frmZoekSpeciaal::buildResultList()
{
    ListView1 = new platform::ListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setSorted(true);
    // The headers show the sort arrow: room for it in every column.
    ListView1->header()->setSortIndicatorShown(true);
    const QList<QStringList> typical = typicalResultCells();
    for (const ResultColumn &c : ResultColumns()) {
        const int column = ListView1->addColumn(QString::fromLatin1(c.header), c.widthTwips, c.alignment);
        QStringList samples;
        for (const QStringList &cells : typical)
            samples << cells.value(column);
        ListView1->setColumnWidthTwips(column, qMax(c.widthTwips, twipsShowing(ListView1, column, samples)));
    }
    ListView1->setMultiSelect(true);
    setTabOrder(Combo1[14], ListView1); // after every row
    connect(ListView1, &platform::ListView::columnClick, this, [this](int column) {
        handle("frmZoekSpeciaal.ListView1_ColumnClick", [&] { ListView1_ColumnClick(column); });
    });
    connect(ListView1, &platform::ListView::dblClick, this,
            [this] { handle("frmZoekSpeciaal.ListView1_DblClick", [&] { ListView1_DblClick(); }); });
    connect(ListView1, &platform::ListView::keyPress, this, [this](QChar c) {
        handle("frmZoekSpeciaal.ListView1_KeyPress", [&] { ListView1_KeyPress(c.unicode()); });
    });
    connect(ListView1, &platform::ListView::keyDown, this, [this](int key, Qt::KeyboardModifiers modifiers) {
        // Ctrl+A as a key, where the platform gives it no character of its own.
        if (key == Qt::Key_A && (modifiers & Qt::ControlModifier))
            handle("frmZoekSpeciaal.ListView1_KeyPress", [&] { ListView1_KeyPress(1); });
    });
    connect(ListView1, &platform::ListView::mouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint position) {
                handle("frmZoekSpeciaal.ListView1_MouseDown", [&] { ListView1_MouseDown(button, position); });
            });

    Zwevend = new QMenu(this);
    Export = Zwevend->addAction(GetTaalTekst({349}));
    Annuleer = Zwevend->addAction(GetTaalTekst({9}));
    connect(Export, &QAction::triggered, this,
            [this] { handle("frmZoekSpeciaal.Export_Click", [&] { Export_Click(); }); });
}

// ---- Row state -----------------------------------------------------------------

SearchRows frmZoekSpeciaal::rowState() const
{
    SearchRows rows;
    for (const RowDescription &d : RowDescriptions()) {
        const int r = d.row;
        RowState &s = rows[size_t(r - 1)];
        s.op = Combo1[r]->currentIndex();
        if (isTextBoxRow(d.kind)) {
            s.text1 = Text1[r]->text();
            s.text2 = Text3[r]->text();
        } else if (isListRow(d.kind)) {
            s.list1 = Combo2[r]->currentIndex();
            s.list2 = Combo3[r]->currentIndex();
            s.text1 = s.list1 >= 0 ? Combo2[r]->currentText() : QString();
            s.text2 = s.list2 >= 0 ? Combo3[r]->currentText() : QString();
        } else if (d.kind == RowKind::Time) {
            s.time1 = timePicker(1)->time();
            s.time2 = timePicker(2)->time();
        } else {
            s.date1 = datePicker(1)->date();
            s.date2 = datePicker(2)->date();
        }
    }
    return rows;
}

void frmZoekSpeciaal::setRowValues(const SearchRows &rows)
{
    for (const RowDescription &d : RowDescriptions()) {
        const int r = d.row;
        const RowState &s = rows[size_t(r - 1)];
        if (isTextBoxRow(d.kind)) {
            if (Text1[r]->text() != s.text1)
                Text1[r]->setText(s.text1);
            if (Text3[r]->text() != s.text2)
                Text3[r]->setText(s.text2);
        } else if (isListRow(d.kind)) {
            if (Combo2[r]->currentIndex() != s.list1)
                Combo2[r]->setCurrentIndex(s.list1);
            if (Combo3[r]->currentIndex() != s.list2)
                Combo3[r]->setCurrentIndex(s.list2);
        } else if (d.kind == RowKind::Time) {
            timePicker(1)->setTime(s.time1);
            timePicker(2)->setTime(s.time2);
        } else {
            datePicker(1)->setDate(s.date1);
            datePicker(2)->setDate(s.date2);
        }
    }
}

QWidget *frmZoekSpeciaal::valueInput(int row, int which) const
{
    const RowKind kind = RowDescriptionOf(row).kind;
    if (isTextBoxRow(kind))
        return which == 1 ? Text1[row] : Text3[row];
    if (isListRow(kind))
        return which == 1 ? Combo2[row] : Combo3[row];
    return which == 1 ? DTP1[row] : DTP2[row];
}

void frmZoekSpeciaal::setMarked(QWidget *input, bool marked)
{
    if (!input || input->property("marked").toBool() == marked)
        return;
    input->setProperty("marked", marked);
    if (marked) {
        QPalette p = input->palette();
        p.setColor(QPalette::Base, kMarked);
        p.setColor(QPalette::Button, kMarked);
        input->setPalette(p);
    } else {
        input->setPalette(QPalette());
    }
}

// ---- Row handlers ----------------------------------------------------------------

void frmZoekSpeciaal::Combo1_Click(int r)
{
    const RowDescription &d = RowDescriptionOf(r);
    valueInput(r, 2)->setVisible(TakesTwoValues(d, Combo1[r]->currentIndex()));
    // The closed list shows its chosen entry whole; the row's values make room.
    Combo1[r]->resize(operatorListWidth(Combo1[r]), Combo1[r]->height());
    Form_Resize();
}

void frmZoekSpeciaal::Combo1_KeyUp(int r, int key)
{
    if (key == Qt::Key_Delete)
        Combo1[r]->setCurrentIndex(-1);
}

namespace {

void preselect(QComboBox *operators, int equal, const QString &text)
{
    if (text.isEmpty())
        operators->setCurrentIndex(-1);
    else if (operators->currentIndex() < 0)
        operators->setCurrentIndex(equal);
}

} // namespace

void frmZoekSpeciaal::Combo2_Click(int r)
{
    const QString text = Combo2[r]->currentIndex() >= 0 ? Combo2[r]->currentText() : QString();
    preselect(Combo1[r], EqualOperator(RowDescriptionOf(r)), text);
}

void frmZoekSpeciaal::Text1_Change(int r) { preselect(Combo1[r], EqualOperator(RowDescriptionOf(r)), Text1[r]->text()); }

// ---- Check, search, close --------------------------------------------------------

int frmZoekSpeciaal::VeldenOK()
{
    for (const RowDescription &d : RowDescriptions())
        for (int which : {1, 2})
            setMarked(valueInput(d.row, which), false);
    SearchRows rows = rowState();
    const CheckOutcome outcome = ::VeldenOK(rows);
    setRowValues(rows);
    for (const InputRef &m : outcome.marked)
        setMarked(valueInput(m.row, m.which), true);
    if (outcome.focus.row > 0)
        valueInput(outcome.focus.row, outcome.focus.which)->setFocus();
    return outcome.result;
}

void frmZoekSpeciaal::ButtonZoek()
{
    // The list keeps painting during a search; a key that arrives meanwhile waits for its end.
    if (searching_)
        return;
    ListView1->clearRows();
    const QString yes = GetTaalTekst({101});
    const QString no = GetTaalTekst({102});
    const BuiltSearch built = BuildSearchStatement(rowState(), yes);
    if (!built.statement) {
        const int row = built.problem.row;
        platform::MsgBox(GetTaalTekst({RowDescriptionOf(row).captionText, 212}), platform::vbExclamation);
        if (QWidget *w = valueInput(row, built.problem.which); w && w->isVisible())
            w->setFocus();
        return;
    }
    searching_ = true;
    const QPointer<frmZoekSpeciaal> alive(this);
    BusyWindow busy(*Status);
    const auto ended = qScopeGuard([&] {
        if (alive)
            searching_ = false;
    });
    QList<ResultRowData> rows;
    try {
        rows = ReadResultRows(OpenCatalogusDB(), *built.statement, CellFormat(yes, no),
                              [&](int) { busy.reading(); });
    } catch (const dao::Error &e) {
        busy.end();
        platform::MsgBox(FailureText(e), platform::vbCritical, GetTaalTekst({109}));
        return;
    }
    const int n = int(rows.size());
    if (!alive)
        return;
    if (n > 0)
        busy.filling(n);
    if (!alive)
        return;
    QList<QTreeWidgetItem *> items =
        ResultItems(rows, ListView1->sortKey(), ListView1->sortOrder(), [&](int done) { busy.filled(done); });
    rows.clear();
    if (!alive) {
        qDeleteAll(items);
        return;
    }
    // In the list's order already, so they go in at once and need no sort: row by
    // row, every insertion lays the view out again.
    ListView1->addTopLevelItems(items);
    setWindowTitle(GetTaalTekst({90}) + QLatin1Char(' ') + QString::number(n));
}

void frmZoekSpeciaal::BottonStop()
{
    saveLayout();
    unload();
}

void frmZoekSpeciaal::unload()
{
    loaded_ = false;
    done(QDialog::Accepted);
}

void frmZoekSpeciaal::closeEvent(QCloseEvent *event)
{
    loaded_ = false;
    QDialog::closeEvent(event);
}

// ---- Keys ------------------------------------------------------------------------

void frmZoekSpeciaal::Form_KeyPress(int character)
{
    if (character == 13)
        ButtonZoek();
    else if (character == 27)
        BottonStop();
}

bool frmZoekSpeciaal::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (type == QEvent::KeyPress && keyPreview(watched, key))
            return true;
        for (int r = 1; r <= kSearchRows; ++r) {
            if (watched == Combo1[r] && key->key() == Qt::Key_Delete) {
                if (type == QEvent::KeyRelease)
                    handle("frmZoekSpeciaal.Combo1_KeyUp", [&] { Combo1_KeyUp(r, key->key()); });
                return true;
            }
            if (watched == Text1[r] && type == QEvent::KeyPress && RowDescriptionOf(r).kind == RowKind::Number
                && !key->text().isEmpty()) {
                const int c = key->text().at(0).unicode();
                if (NumberBoxKey(RowDescriptionOf(r), Text1[r]->text(), int(Text1[r]->selectedText().size()), c) == 0)
                    return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool frmZoekSpeciaal::keyPreview(QObject *receiver, QKeyEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || widget->window() != this || !loaded_)
        return false;
    // A key a control leaves alone travels up to its parents as the same event.
    // A new event may reuse the last one's address (events live on the stack).
    if (event == previewedEvent_ && event->key() == previewedKey_ && event->timestamp() == previewedTime_
        && previewedReceiver_ && previewedReceiver_->isWidgetType()) {
        auto *before = static_cast<QWidget *>(previewedReceiver_.data());
        if (widget == before || widget->isAncestorOf(before)) {
            previewedReceiver_ = widget;
            return false;
        }
    }
    previewedEvent_ = event;
    previewedReceiver_ = widget;
    previewedKey_ = event->key();
    previewedTime_ = event->timestamp();
    int character = 0;
    if (event->key() == Qt::Key_Escape)
        character = 27;
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        character = 13;
    if (character == 0)
        return false;
    handle("frmZoekSpeciaal.Form_KeyPress", [&] { Form_KeyPress(character); });
    // Esc has closed the window; nothing is left for the key to do.
    return character == 27;
}

// ---- Result list -------------------------------------------------------------------

void frmZoekSpeciaal::ListView1_ColumnClick(int column)
{
    const WaitCursor wait;
    if (ListView1->sortKey() == column) {
        ListView1->setSortOrder(ListView1->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder);
    } else {
        ListView1->setSortKey(column);
        ListView1->setSortOrder(Qt::AscendingOrder);
    }
    const int order = ListView1->sortOrder() == Qt::AscendingOrder ? 0 : 1;
    ShowListViewColumnHeaderSortIcon(ListView1, order + 3, column);
}

void frmZoekSpeciaal::ListView1_DblClick()
{
    int row = ListView1->currentRow();
    if (row < 0 || !ListView1->isRowSelected(row)) {
        const QList<int> selected = ListView1->selectedRows();
        if (selected.isEmpty())
            return;
        row = selected.first();
    }
    const QTreeWidgetItem *item = ListView1->rowItem(row);
    const QString serie = item->data(0, kResultSerieRole).toString();
    const qint64 zijde = item->data(0, kResultZijdeRole).toLongLong();
    const qint64 nr = item->data(0, kResultNrRole).toLongLong();
    const QString titel = ListView1->text(row, 0);

    // Showing the result leaves every edit mode: a pending edit is saved
    // first, and one its save refuses keeps the result unopened.
    if (!SavePendingEdits())
        return;
    CurSerieNR = serie;
    main_.VulPlaatLijst(CurSerieNR);
    unload();
    main_.Tab->setCurrentPage(0);
    main_.ResetEditors();
    // The editors are closed; the add mode goes with them, also when the
    // songs page was the page shown already.
    main_.EndAddModeWithoutEditor();
    // The song itself, by its keys: a carrier may hold a title twice.
    const QList<int> rows = plaatRowsOf(main_.Plaat, zijde, nr);
    if (rows.isEmpty()) {
        main_.SelectLiedInPlaat(titel);
    } else {
        main_.Plaat->clearSelection();
        main_.Plaat->setRowSelected(rows.first(), true);
        main_.Plaat->setCurrentRow(rows.first());
        main_.Plaat->ensureRowVisible(rows.first());
    }
    LiedPending = false;
}

void frmZoekSpeciaal::ListView1_KeyPress(int character)
{
    // One range: row by row, the selection model's work grows with the square of the rows.
    if (character == 1 && ListView1->rowCount() > 0)
        ListView1->selectAll();
}

void frmZoekSpeciaal::ListView1_MouseDown(Qt::MouseButton button, QPoint position)
{
    if (button == Qt::RightButton)
        Zwevend->popup(ListView1->viewport()->mapToGlobal(position));
}

void frmZoekSpeciaal::Export_Click()
{
    const std::shared_ptr<void> run = exportRunHook() ? exportRunHook()() : nullptr;
    main_.Tab->setCurrentPage(0);
    // Another page's selection is no song of these results.
    if (main_.Tab->currentPage() != 0)
        return;
    platform::ListView *titels = main_.Titels;
    platform::ListView *plaat = main_.Plaat;
    titels->setMultiSelect(true);
    for (int row = 0; row < ListView1->rowCount(); ++row) {
        if (!ListView1->isRowSelected(row))
            continue;
        // One result that fails leaves the others to go on.
        try {
            const QTreeWidgetItem *item = ListView1->rowItem(row);
            const QString serie = item->data(0, kResultSerieRole).toString();
            const qint64 zijde = item->data(0, kResultZijdeRole).toLongLong();
            const qint64 nr = item->data(0, kResultNrRole).toLongLong();
            // The carrier by its serial number alone.
            const int carrier = titels->findRow(serie, 1, platform::ListView::Match::Whole);
            if (carrier < 0)
                continue;
            titels->setRowSelected(carrier, true);
            titels->ensureRowVisible(carrier);
            // A pending edit its save refused stays, and the export with it.
            if (!main_.VulPlaatLijst(serie))
                return;
            plaat->clearSelection();
            for (int song : plaatRowsOf(plaat, zijde, nr)) {
                plaat->setRowSelected(song, true);
                if (const auto &hook = exportSelectionHook())
                    hook(1);
                if (const auto &file = exportFileHook(); file && file().isEmpty())
                    return; // no file chosen: the user ended the export
            }
        } catch (const std::exception &) {
        }
    }
}

void frmZoekSpeciaal::Toolbar_ButtonClick(int position)
{
    switch (position) {
    case 1:
        if (VeldenOK() == 0)
            ButtonZoek();
        break;
    case 3:
        BottonStop();
        break;
    case 5:
        // As the main window prints a list: nothing without a printer, and a
        // failure asks the printing question; the window stays as it was.
        printing::DrukLijstAf(*ListView1, platform::print::pagePrinter());
        break;
    case 7:
        for (int c = 0; c < ListView1->columnCount(); ++c)
            if (ListView1->columnWidthTwips(c) < kMinimumColumnTwips)
                ListView1->setColumnWidthTwips(c, kMinimumColumnTwips);
        break;
    case 9:
        for (const RowDescription &d : RowDescriptions()) {
            const int r = d.row;
            for (QLineEdit *t : {Text1[r], Text3[r]})
                if (t)
                    t->clear();
            for (QComboBox *c : {Combo1[r], Combo2[r], Combo3[r]})
                if (c)
                    c->setCurrentIndex(-1);
        }
        timePicker(1)->setTime(QTime(0, 0));
        timePicker(2)->setTime(QTime(0, 0));
        datePicker(1)->setDate(QDate());
        datePicker(2)->setDate(QDate());
        break;
    default:
        break;
    }
    if (loaded_)
        Form_Resize();
}

// ---- Layout ------------------------------------------------------------------------

QSizeF frmZoekSpeciaal::sizeTwips() const
{
    return {platform::pixelsToTwips(width(), this), platform::pixelsToTwips(height(), this)};
}

void frmZoekSpeciaal::setSizeTwips(QSizeF size)
{
    resize(pixelsAtLeast(size.width(), this), pixelsAtLeast(size.height(), this));
}

void frmZoekSpeciaal::place(QWidget *control, double left, double top)
{
    if (control)
        control->move(pixels(left, this), pixels(top, this));
}

void frmZoekSpeciaal::Form_Resize()
{
    if (laying_)
        return;
    laying_ = true;
    const QSizeF now = sizeTwips();
    // A minimised or maximised window cannot be sized; it is laid out as it is.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        QSizeF least = SearchMinimumSize(now);
        // Each half holds its rows whole, also where an operator or a value
        // needs more than its designed width.
        least.setWidth(qMax(least.width(), 2 * rowsWidthTwips()));
        if (least != now)
            setSizeTwips(least);
    }
    const int w = int(sizeTwips().width());
    const int h = int(sizeTwips().height());
    for (const RowDescription &d : RowDescriptions())
        placeRow(d.row);
    ListView1->setGeometry(0, pixels(kResultListTop, this), pixels(w, this), pixels(h - kResultListTop - 200, this));
    applyStatusWidth();
    laying_ = false;
}

frmZoekSpeciaal::RowLefts frmZoekSpeciaal::rowLefts(int r) const
{
    // A caption, operator list or first value that needs more than its
    // designed width (a long caption or operator, a date in the desktop's
    // font) pushes what follows along instead of lying over it.
    const auto twips = [this](int pixels) { return platform::pixelsToTwips(pixels, this); };
    const RowPlacement p = PlaceRow(r, 0);
    RowLefts at;
    at.operatorList = qMax(p.operatorList.x(), p.label.x() + twips(Label1[r]->sizeHint().width()));
    at.firstValue = qMax(p.firstValue.x(), at.operatorList + twips(Combo1[r]->width()));
    at.secondValue = qMax(p.secondValue.x(), at.firstValue + twips(valueInput(r, 1)->width()));
    at.end = at.secondValue + twips(valueInput(r, 2)->width());
    return at;
}

double frmZoekSpeciaal::rowsWidthTwips() const
{
    double widest = 0;
    for (const RowDescription &d : RowDescriptions())
        widest = qMax(widest, rowLefts(d.row).end);
    return std::ceil(widest);
}

void frmZoekSpeciaal::placeRow(int r)
{
    const RowPlacement p = PlaceRow(r, int(sizeTwips().width()));
    const RowLefts at = rowLefts(r);
    const double x = p.label.x();
    place(Label1[r], x, p.label.y());
    // The caption shows as much as it needs; the operator list stands after it.
    Label1[r]->resize(qMax(pixels(kLabelWidth, this), Label1[r]->sizeHint().width()), Label1[r]->height());
    place(Combo1[r], x + at.operatorList, p.operatorList.y());
    place(valueInput(r, 1), x + at.firstValue, p.firstValue.y());
    place(valueInput(r, 2), x + at.secondValue, p.secondValue.y());
}

void frmZoekSpeciaal::applyStatusWidth()
{
    const double w = sizeTwips().width();
    const double left = platform::pixelsToTwips(Toolbar->sizeHint().width(), this) + 200;
    Status->setGeometry(pixels(left, this), pixels(kStatusTop, this), qMax(0, pixels(w - left - 150, this)),
                        pixels(kStatusHeight, this));
}

void frmZoekSpeciaal::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    handle("frmZoekSpeciaal.Form_Resize", [&] { Form_Resize(); });
}

void frmZoekSpeciaal::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (!laying_)
        applyStatusWidth();
}

void frmZoekSpeciaal::saveLayout()
{
    RegBatch batch; // one write of the settings file for the whole layout
    const QString key = QString::fromLatin1(kZoekLayoutKey);
    for (int c = 0; c < ListView1->columnCount(); ++c) {
        SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("W%1").arg(c + 1),
                    QString::number(ListView1->columnWidthTwips(c)));
        SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("P%1").arg(c + 1),
                    QString::number(ListView1->columnPosition(c)));
    }
    const QSizeF size = sizeTwips();
    SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Hoogte"), QString::number(qRound(size.height())));
    SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Breedte"), QString::number(qRound(size.width())));
}

void frmZoekSpeciaal::restoreLayout()
{
    const int n = ListView1->columnCount();
    QList<int> positions(n, 0);
    for (int c = 0; c < n; ++c) {
        if (const auto w = storedNumber(QStringLiteral("W%1").arg(c + 1)); w && *w >= 0 && *w < 1e7)
            ListView1->setColumnWidthTwips(c, int(*w));
        if (const auto p = storedNumber(QStringLiteral("P%1").arg(c + 1)); p && *p >= 1 && *p <= n)
            positions[c] = int(*p);
    }
    // Leftmost first, so that each move leaves the ones before it in place.
    for (int p = 1; p <= n; ++p)
        for (int c = 0; c < n; ++c)
            if (positions[c] == p)
                ListView1->setColumnPosition(c, p);

    const QString key = QString::fromLatin1(kZoekLayoutKey);
    const double hoogte = LeadingNumberOf(GetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Hoogte")));
    const double breedte = LeadingNumberOf(GetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Breedte")));
    QSizeF size = sizeTwips();
    if (hoogte > 0)
        size.setHeight(hoogte);
    if (breedte > 0)
        size.setWidth(breedte);
    setSizeTwips(size);
    if (hoogte + breedte == 0) {
        openMaximised_ = true;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    Form_Resize();

    // Opens sorted on the song title as one click on its header sorts.
    ListView1_ColumnClick(0);
}

// ---- Wiring ------------------------------------------------------------------------

void InstallSearch(FRMKlanto &window)
{
    QObject::connect(window.SpeciaalZoek, &QAction::triggered, &window, [&window] {
        platform::guarded(
            [&] {
                frmZoekSpeciaal search(window, &window);
                search.exec();
            },
            QStringLiteral("FRMKlanto.SpeciaalZoek_Click"));
    });
}

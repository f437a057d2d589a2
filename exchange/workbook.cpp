#include "exchange/workbook.h"
#include "exchange/workbook_reading.h"
#include "exchange/xls_reader/xls_cells.h"
#include "exchange/zip_archive.h"
#include "platform/db/dao_types.h"
#include "platform/files/user_file.h"
#include "platform/process/reader_program.h"

#include <QBuffer>
#include <QFileInfo>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace workbook_reading;

void (*workbook_reading::readingTick)() = nullptr;

WorkbookFormat DetectWorkbookFormat(const QString &path)
{
    QFile file;
    if (platform::openUserFile(file, path) != platform::UserFileState::Regular)
        return WorkbookFormat::Unknown;
    const QByteArray head = file.read(8);
    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return WorkbookFormat::Xls;
    if (!head.startsWith("PK\x03\x04"))
        return WorkbookFormat::Unknown;
    file.close();
    const std::optional<ZipArchive> zip = ZipArchive::ofFile(path);
    if (!zip)
        return WorkbookFormat::Unknown;
    if (const ZipArchive::Entry *mimetype = zip->entry("mimetype")) {
        const std::unique_ptr<QIODevice> part = zip->open(*mimetype);
        if (!part)
            return WorkbookFormat::Unknown;
        if (part->read(64).startsWith("application/vnd.oasis.opendocument.spreadsheet"))
            return WorkbookFormat::Ods;
    }
    if (const ZipArchive::Entry *workbook = zip->entry("xl/workbook.xml"); workbook && zip->unpacksWhole(*workbook))
        return WorkbookFormat::Xlsx;
    return WorkbookFormat::Unknown;
}

namespace {

// The little-endian fields of a reader program's output; each read is checked
// with have() first.
struct OutputReader {
    QByteArrayView bytes;
    qsizetype at = 0;

    bool have(qsizetype n) const { return n >= 0 && n <= bytes.size() - at; }
    uchar byte() { return uchar(bytes[at++]); }
    quint32 u32()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(uchar(bytes[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    double number()
    {
        const quint64 low = u32();
        const quint64 bits = low | quint64(u32()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Nullopt when the text runs past the end.
    std::optional<QString> text()
    {
        if (!have(4))
            return std::nullopt;
        const quint32 n = u32();
        if (!have(qsizetype(n)))
            return std::nullopt;
        const QString t = QString::fromUtf8(bytes.sliced(at, qsizetype(n)));
        at += qsizetype(n);
        return t;
    }
};

} // namespace

namespace {

constexpr char kSheetMagic[] = "PXW1";
constexpr quint32 kSheetMaxRows = 1048576;
constexpr quint32 kSheetMaxColumns = 16384;

void putU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    putU32(out, quint32(utf8.size()));
    out.append(utf8);
}

void putCell(QByteArray &out, int row, int column, const SheetCell &c)
{
    out.append(char(c.kind));
    putU32(out, quint32(row));
    putU32(out, quint32(column));
    quint64 bits = 0;
    std::memcpy(&bits, &c.number, sizeof bits);
    putU32(out, quint32(bits & 0xFFFFFFFFu));
    putU32(out, quint32(bits >> 32));
    putText(out, c.text);
    putText(out, c.numberFormat);
}

} // namespace

QByteArray EncodeSheet(const SheetContent &content)
{
    QByteArray out(kSheetMagic, 4);
    out.append(char(content.hasFormula ? 1 : 0));
    putU32(out, quint32(content.sheetCount));
    if (!SheetTextWithinLimit(content)) {
        // A text longer than any the program takes: it refuses the sheet at
        // once, and nothing of the texts is sent.
        putU32(out, 0xFFFFFFFFu);
        return out;
    }
    putText(out, content.sheetName);
    for (const auto &[at, c] : content.cells)
        if (c.kind != SheetCell::Empty)
            putCell(out, at.first, at.second, c);
    out.append(char(0));
    return out;
}

namespace {

qint64 sheetTextLimit = kMaxSheetTextBytes;

// What a cell costs the reader program's output besides its texts.
constexpr qint64 kSentCellBytes = 10;
qint64 sentCost(const SheetCell &c) { return kSentCellBytes + c.text.size() + c.numberFormat.size(); }

// What a reader program sends, decoded as it comes: only the bytes of a cell
// not yet whole are kept, and every text is counted against the limit before
// it is taken, so a few kilobytes of shared strings repeated in every cell
// cost no more than the limit.
class SheetStream {
public:
    enum class Form { Sheet, XlsCells };
    // Into a SheetContent; or, given rows, into those (held packed).
    explicit SheetStream(Form form, SheetRows *rows = nullptr) : form_(form), rows_(rows) {}

    // False once the bytes cannot be a sheet, or hold more text than the limit.
    bool feed(QByteArrayView bytes)
    {
        if (state_ == State::Ended && !bytes.isEmpty())
            state_ = State::Failed;
        if (state_ != State::Going)
            return state_ == State::Ended;
        pending_.append(bytes.data(), bytes.size());
        OutputReader in{pending_};
        while (state_ == State::Going) {
            const qsizetype start = in.at;
            const Step step = headerRead_ ? record(in) : header(in);
            if (step == Step::More) {
                in.at = start;
                break;
            }
            switch (step) {
            case Step::Taken:
                headerRead_ = true;
                if (overLimit_)
                    state_ = State::TooMuchText;
                break;
            case Step::End:
                state_ = in.at == pending_.size() ? State::Ended : State::Failed;
                break;
            case Step::TooMuchText:
                state_ = State::TooMuchText;
                break;
            default:
                state_ = State::Failed;
                break;
            }
        }
        pending_.remove(0, in.at);
        if (state_ != State::Going)
            pending_ = QByteArray();
        return state_ == State::Going || state_ == State::Ended;
    }

    bool tooMuchText() const { return state_ == State::TooMuchText; }

    // The sheet, when what was fed is one whole.
    std::optional<SheetContent> finish()
    {
        if (state_ != State::Ended)
            return std::nullopt;
        return std::move(content_);
    }
    // The same for rows: whether they are whole; the facts of the sheet go in.
    bool finishRows()
    {
        if (state_ != State::Ended || !rows_)
            return false;
        rows_->sheetCount = content_.sheetCount;
        rows_->sheetName = content_.sheetName;
        rows_->hasFormula = content_.hasFormula;
        rows_->finish();
        return true;
    }

private:
    enum class State { Going, Ended, Failed, TooMuchText };
    enum class Step { More, Taken, End, Bad, TooMuchText };

    Step text(OutputReader &in, QString &out)
    {
        if (!in.have(4))
            return Step::More;
        const quint32 n = in.u32();
        if (textBytes_ + qint64(n) > sheetTextLimit)
            return Step::TooMuchText;
        if (!in.have(qsizetype(n)))
            return Step::More;
        out = QString::fromUtf8(in.bytes.sliced(in.at, qsizetype(n)));
        in.at += qsizetype(n);
        textBytes_ += n;
        return Step::Taken;
    }

    Step header(OutputReader &in)
    {
        const bool sheet = form_ == Form::Sheet;
        if (!in.have(4))
            return Step::More;
        if (in.bytes.first(4) != QByteArrayView(sheet ? kSheetMagic : xlscells::kMagic, 4))
            return Step::Bad;
        if (!in.have(sheet ? 9 : 8))
            return Step::More;
        in.at = 4;
        if (sheet) {
            const uchar formula = in.byte();
            if (formula > 1)
                return Step::Bad;
            content_.hasFormula = formula == 1;
        }
        const quint32 count = in.u32();
        if ((!sheet && count == 0) || count > quint32(std::numeric_limits<int>::max()))
            return Step::Bad;
        content_.sheetCount = int(count);
        return text(in, content_.sheetName);
    }

    Step record(OutputReader &in)
    {
        if (!in.have(1))
            return Step::More;
        const uchar kind = in.byte();
        if (form_ == Form::XlsCells)
            return xlsRecord(in, kind);
        if (kind == 0)
            return Step::End;
        if (kind > SheetCell::Error)
            return Step::Bad;
        if (!in.have(16))
            return Step::More;
        const quint32 row = in.u32();
        const quint32 column = in.u32();
        // A row far beyond the largest sheet would have the import walk
        // billions of empty rows.
        if (row >= kSheetMaxRows || column >= kSheetMaxColumns)
            return Step::Bad;
        SheetCell c;
        c.kind = SheetCell::Kind(kind);
        c.number = in.number();
        if (const Step step = text(in, c.text); step != Step::Taken)
            return step;
        if (const Step step = text(in, c.numberFormat); step != Step::Taken)
            return step;
        put(int(row), int(column), c);
        return Step::Taken;
    }

    Step xlsRecord(OutputReader &in, uchar kind)
    {
        if (kind == xlscells::End)
            return Step::End;
        if (kind != xlscells::Number && kind != xlscells::Date && kind != xlscells::DateTime && kind != xlscells::Text
            && kind != xlscells::Error && kind != xlscells::Boolean)
            return Step::Bad;
        if (!in.have(8))
            return Step::More;
        const quint32 row = in.u32();
        const quint32 column = in.u32();
        // The reader sends nothing beyond a legacy sheet; a row far beyond
        // would have the import walk billions of empty rows.
        if (row >= xlscells::kMaxRows || column >= xlscells::kMaxColumns)
            return Step::Bad;
        if (kind == xlscells::Error) {
            put(int(row), int(column), SheetCell{SheetCell::Error, {}, 0, {}});
            return Step::Taken;
        }
        if (kind == xlscells::Text) {
            QString t;
            if (const Step step = text(in, t); step != Step::Taken)
                return step;
            put(int(row), int(column), SheetCell::ofText(t));
            return Step::Taken;
        }
        if (!in.have(8))
            return Step::More;
        const double v = in.number();
        if (kind == xlscells::Number)
            put(int(row), int(column), SheetCell::ofNumber(v));
        else if (kind == xlscells::Boolean)
            put(int(row), int(column), SheetCell{SheetCell::Boolean, {}, v != 0 ? 1.0 : 0.0, {}});
        else
            put(int(row), int(column),
                         SheetCell::ofDateTime(v, QString::fromLatin1(kind == xlscells::Date ? kDateFormat : kTimeFormat)));
        return Step::Taken;
    }

    // Every cell is counted against the limit by what holding it costs: a
    // sheet of numbers costs as a sheet of texts does.
    void put(int row, int column, const SheetCell &c)
    {
        if (rows_) {
            rows_->add(row, column, c);
            held_ = rows_->bytes();
        } else {
            content_.set(row, column, c);
            held_ += kHeldCellBytes + 2 * (c.text.size() + c.numberFormat.size());
        }
        if (held_ > qMin(sheetTextLimit, kMaxHeldBytes))
            overLimit_ = true;
    }
    // What a cell of a SheetContent takes besides its texts.
    static constexpr qint64 kHeldCellBytes = 112;
    // The most the program holds of a sheet, so that it stays within a few
    // hundred megabytes whatever the file.
    static constexpr qint64 kMaxHeldBytes = qint64(192) << 20;

    Form form_;
    SheetRows *rows_ = nullptr;
    qint64 held_ = 0;
    bool overLimit_ = false;
    State state_ = State::Going;
    bool headerRead_ = false;
    QByteArray pending_;
    qint64 textBytes_ = 0;
    SheetContent content_;
};

// How the reader program sends a file of this format; nullopt for none.
std::optional<SheetStream::Form> formOf(const QString &path)
{
    switch (DetectWorkbookFormat(path)) {
    case WorkbookFormat::Xls:
        return SheetStream::Form::XlsCells;
    case WorkbookFormat::Xlsx:
    case WorkbookFormat::Ods:
        return SheetStream::Form::Sheet;
    case WorkbookFormat::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<SheetContent> decodeWhole(SheetStream::Form form, QByteArrayView bytes)
{
    SheetStream stream(form);
    stream.feed(bytes);
    return stream.finish();
}

// Reads through the reader program, decoding its output as it comes.
bool readThroughReader(const QString &path, SheetStream &stream, const std::function<void()> &progress,
                       WorkbookReadFailure *failure)
{
    const std::optional<SheetStream::Form> form = formOf(path);
    bool ran = false;
    if (form) {
        platform::ReaderLimits limits;
        limits.progress = progress;
        limits.output = [&stream](QByteArrayView piece) { return stream.feed(piece); };
        const QString file = QFileInfo(path).absoluteFilePath();
        const QStringList arguments = *form == SheetStream::Form::XlsCells ? QStringList{file}
                                                                           : QStringList{QStringLiteral("--workbook"), file};
        ran = bool(platform::runReaderProgram(QStringLiteral("platorix-xls-reader"), arguments, limits));
    }
    if (failure)
        *failure = ran ? WorkbookReadFailure::None
                   : stream.tooMuchText() ? WorkbookReadFailure::TooMuchText
                                          : WorkbookReadFailure::Unreadable;
    return ran;
}

} // namespace

std::optional<SheetContent> DecodeXlsCells(QByteArrayView bytes) { return decodeWhole(SheetStream::Form::XlsCells, bytes); }

std::optional<SheetContent> DecodeSheet(QByteArrayView bytes) { return decodeWhole(SheetStream::Form::Sheet, bytes); }

void SetMaxSheetTextBytes(qint64 bytes) { sheetTextLimit = bytes > 0 ? bytes : kMaxSheetTextBytes; }

bool SheetTextWithinLimit(const SheetContent &content)
{
    // Each character is a byte at least once sent, and so are a few of each cell.
    qint64 chars = content.sheetName.size();
    for (const auto &[at, c] : content.cells) {
        chars += sentCost(c);
        if (chars > sheetTextLimit)
            return false;
    }
    return chars <= sheetTextLimit;
}

std::optional<SheetContent> ReadWorkbook(const QString &path, const std::function<void()> &progress,
                                         WorkbookReadFailure *failure)
{
    SheetStream stream(formOf(path).value_or(SheetStream::Form::Sheet));
    if (!readThroughReader(path, stream, progress, failure))
        return std::nullopt;
    std::optional<SheetContent> sheet = stream.finish();
    if (!sheet && failure)
        *failure = WorkbookReadFailure::Unreadable;
    return sheet;
}

std::optional<SheetRows> ReadWorkbookRows(const QString &path, const std::function<void()> &progress,
                                          WorkbookReadFailure *failure)
{
    SheetRows rows;
    SheetStream stream(formOf(path).value_or(SheetStream::Form::Sheet), &rows);
    if (!readThroughReader(path, stream, progress, failure))
        return std::nullopt;
    if (!stream.finishRows()) {
        if (failure)
            *failure = WorkbookReadFailure::Unreadable;
        return std::nullopt;
    }
    return rows;
}

void SetInProcessReadingProgress(void (*report)()) { readingTick = report; }

std::optional<SheetContent> ReadWorkbookInProcess(const QString &path)
{
    const WorkbookFormat format = DetectWorkbookFormat(path);
    if (format == WorkbookFormat::Xls)
        return ReadWorkbook(path); // only in the reader program: whatever a crafted file does ends there
    if (format == WorkbookFormat::Unknown)
        return std::nullopt;
    BookReader book(path, format);
    SheetContent content;
    CellFilter filter([&content](int row, int column, const SheetCell &c) { content.set(row, column, c); });
    const std::optional<SheetFacts> facts = book.read(filter);
    if (!facts)
        return std::nullopt;
    content.sheetCount = facts->sheetCount;
    content.sheetName = facts->sheetName;
    content.hasFormula = facts->hasFormula;
    return content;
}

bool StreamWorkbookInProcess(const QString &path, const std::function<bool(QByteArrayView)> &write)
{
    const WorkbookFormat format = DetectWorkbookFormat(path);
    if (format != WorkbookFormat::Xlsx && format != WorkbookFormat::Ods)
        return false;
    BookReader book(path, format);
    // The cells are counted as they are read and kept aside in a file of
    // their own until the whole sheet is known to be within the limit: one
    // beyond it is refused before any of it is sent, and nothing of it is
    // held. Without such a file the sheet is read twice, first to count.
    QTemporaryFile aside;
    const bool spooled = aside.open();
    qint64 cost = 0;
    QByteArray block;
    bool asideOk = spooled;
    CellFilter counter([&](int row, int column, const SheetCell &c) {
        cost += sentCost(c);
        if (cost > sheetTextLimit)
            counter.stop();
        if (!asideOk || cost > sheetTextLimit)
            return;
        putCell(block, row, column, c);
        if (block.size() >= 1 << 16) {
            asideOk = aside.write(block) == block.size();
            block.clear();
        }
    });
    const std::optional<SheetFacts> facts = book.read(counter);
    if (!facts && !book.tooMuchText())
        return false;
    QByteArray out(kSheetMagic, 4);
    out.append(char(facts && facts->hasFormula ? 1 : 0));
    putU32(out, quint32(facts ? facts->sheetCount : 0));
    if (!facts || cost + facts->sheetName.size() > sheetTextLimit) {
        putU32(out, 0xFFFFFFFFu);
        return write(out);
    }
    putText(out, facts->sheetName);
    if (asideOk && aside.write(block) == block.size() && aside.flush() && aside.seek(0)) {
        block.clear();
        bool ok = write(out);
        for (QByteArray piece = aside.read(1 << 16); ok && !piece.isEmpty(); piece = aside.read(1 << 16))
            ok = write(piece);
        return ok && !aside.error() && write(QByteArray(1, '\0'));
    }
    block.clear();
    bool ok = true;
    CellFilter sender([&](int row, int column, const SheetCell &c) {
        putCell(out, row, column, c);
        if (out.size() >= 1 << 16) {
            ok = ok && write(out);
            out.clear();
        }
    });
    if (!book.read(sender))
        return false;
    out.append(char(0));
    return ok && write(out);
}

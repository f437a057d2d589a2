#include "quarn_x_dll/question_window.h"

#include "platform/listview/twips.h"
#include "quarn_x_dll/quarn_x_dll.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>

namespace quarnx {

using namespace platform::com;

namespace {

// Library-wide state, shared by every DLL_Vraagje object.
Variant currentOptions;
std::uint8_t answer = 0;
bool asking = false;

// Each edge is rounded to a pixel on its own, so rounding never piles up
// from button to button and the last one ends where the table says.
QRect twipsRect(const QWidget *w, double left, double top, double width, double height)
{
    const double dpi = platform::logicalDpi(w);
    const int l = platform::twipsToPixels(left, dpi);
    const int t = platform::twipsToPixels(top, dpi);
    const int r = platform::twipsToPixels(left + width, dpi);
    const int b = platform::twipsToPixels(top + height, dpi);
    return QRect(l, t, qMax(1, r - l), qMax(1, b - t));
}

constexpr double kButtonTop = 1320;
constexpr double kButtonHeight = 375;

} // namespace

QList<ButtonPlace> questionButtonPlaces(int n)
{
    QList<ButtonPlace> places;
    if (n <= 0)
        return places;
    const double w = (kQuestionWindowWidth - 100.0) / n - 100.0;
    for (int i = 0; i < n; ++i)
        places.append({100.0 + i * (w + 100.0), w});
    return places;
}

QuestionWindow::QuestionWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Frm_Question"));
    setWindowTitle(QStringLiteral(" "));
    setModal(true);
    const QRect outer = twipsRect(this, 0, 0, kQuestionWindowWidth, kQuestionWindowHeight);
    setFixedSize(outer.size());

    msg_ = new QLabel(this);
    msg_->setObjectName(QStringLiteral("msg"));
    msg_->setTextFormat(Qt::PlainText); // the caller's question may quote song titles
    msg_->setWordWrap(true);
    msg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    msg_->setGeometry(twipsRect(this, 120, 120, 4455, 735));

    QPushButton *first = makeButton(0);
    first->setGeometry(twipsRect(this, 120, kButtonTop, 1215, kButtonHeight));
    first->setVisible(true);

    // Centred on the whole screen, not on the caller's window.
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
    }
}

QuestionWindow::~QuestionWindow() = default;

QPushButton *QuestionWindow::makeButton(int index)
{
    auto *b = new QPushButton(this);
    b->setObjectName(QStringLiteral("Optie(%1)").arg(index));
    b->setAutoDefault(true); // Enter presses the button with the focus
    b->setDefault(false);
    if (!optie_.isEmpty()) {
        const QPushButton *design = optie_.first();
        b->setFont(design->font());
        b->setGeometry(design->geometry());
        b->setVisible(false);
        setTabOrder(optie_.last(), b);
    }
    connect(b, &QPushButton::clicked, this, [this, index] {
        answer = std::uint8_t(index);
        emit answered(index);
        done(QDialog::Accepted);
    });
    optie_.append(b);
    return b;
}

void QuestionWindow::setOptions(const QStringList &captions)
{
    const int n = int(captions.size());
    while (optie_.size() < n)
        makeButton(int(optie_.size()));
    count_ = n;
    const QList<ButtonPlace> places = questionButtonPlaces(n);
    for (int i = 0; i < n; ++i) {
        QPushButton *b = optie_.at(i);
        b->setText(captions.at(i));
        b->setGeometry(twipsRect(this, places.at(i).left, kButtonTop, places.at(i).width, kButtonHeight));
        b->setVisible(true);
    }
    for (int i = n; i < optie_.size(); ++i)
        if (i > 0)
            optie_.at(i)->setVisible(false);
}

void QuestionWindow::setQuestion(const QString &title, const QString &question, int focusButton)
{
    setWindowTitle(title);
    msg_->setText(question);
    defaultButton_ = QString::number(focusButton);
}

void QuestionWindow::focusDefaultButton()
{
    bool ok = false;
    const int k = defaultButton_.toInt(&ok);
    if (ok && k >= 0 && k < count_)
        optie_.at(k)->setFocus(Qt::OtherFocusReason);
}

bool QuestionWindow::event(QEvent *e)
{
    const bool handled = QDialog::event(e);
    // When the window shows and whenever it comes back to the front, the
    // focus returns to the default button.
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) {
        fitFrame();
        focusDefaultButton();
    }
    return handled;
}

void QuestionWindow::fitFrame()
{
    // The size is that of the window with its frame, once the window system
    // tells how wide the frame is; never so narrow that a button is cut.
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    const QRect outer = twipsRect(this, 0, 0, kQuestionWindowWidth, kQuestionWindowHeight);
    const int rightmost = twipsRect(this, 0, 0, kQuestionWindowWidth - 100, 1).width();
    const QSize client(qMax(outer.width() - frame.width(), rightmost + 1), outer.height() - frame.height());
    if (client == size())
        return;
    setFixedSize(client);
    if (const QScreen *s = screen()) {
        const QRect g = s->geometry();
        const QSize f = client + frame;
        move(g.x() + (g.width() - f.width()) / 2, g.y() + (g.height() - f.height()) / 2);
    }
}

void QuestionWindow::closeEvent(QCloseEvent *e)
{
    // Only a button ends a question.
    e->ignore();
}

void QuestionWindow::reject()
{
    // Esc does not end a question either.
}

std::uint8_t lastAnswer() { return answer; }

HRESULT vraagGegevens(const QString &title, const QString &question, std::uint8_t focusButton, const Variant &options,
                      std::uint8_t *result)
{
    if (!result)
        return E_POINTER;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return E_UNEXPECTED;
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return RPC_E_WRONG_THREAD;
    if (asking)
        return E_UNEXPECTED;
    if (!options.isArray())
        return DISP_E_TYPEMISMATCH;
    QStringList captions;
    for (const Variant &v : options.array()) {
        const auto text = v.toText();
        if (!text)
            return DISP_E_TYPEMISMATCH;
        captions.append(*text);
    }
    if (captions.size() > kMaxQuestionOptions)
        return E_INVALIDARG;

    currentOptions = options;
    asking = true;
    struct Done {
        ~Done() { asking = false; }
    } done;
    QuestionWindow window;
    window.setOptions(captions);
    window.setQuestion(title, question, focusButton);
    window.exec();
    *result = answer;
    return S_OK;
}

} // namespace quarnx

/*
 * Builds the test form: a list view with three columns, aligned left, centred and right, each 1440
 * twips wide and filled with 50 numbered rows, plus three buttons along the bottom. The print
 * button hands the list, wrapped in a ListViewObject, to a DLL_LV_Printer. The question button
 * asks a six-option question through DLL_Vraagje and shows the answer in a message box. Both
 * create their objects with the library's own constructors, not by class identifier, so they need
 * no registration.
 */
#include "quarn_x_dll/test_window.h"

#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/ui/message_service.h"
#include "quarn_x_dll/classes.h"

#include <QPushButton>

namespace quarnx {

using namespace platform::com;

namespace {

// Unlike twipsRect in question_window.cpp, the width and height are converted on their own rather
// than from the edges, so rounding can leave neighbouring rectangles a pixel apart or overlapping.
QRect twips(const QWidget *w, int left, int top, int width, int height)
{
    const double dpi = platform::logicalDpi(w);
    return QRect(platform::twipsToPixels(left, dpi), platform::twipsToPixels(top, dpi),
                 platform::twipsToPixels(width, dpi), platform::twipsToPixels(height, dpi));
}

} // namespace

TestWindow::TestWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Test"));
    setWindowTitle(QStringLiteral("Form1"));
    resize(twips(this, 0, 0, 9600, 5865).size());

    list_ = new platform::ListView(this);
    list_->setObjectName(QStringLiteral("ListView"));
    list_->setGeometry(twips(this, 0, 360, 9495, 4815));
    list_->addColumn(QStringLiteral("Links"), 1440, platform::AlignLeft);
    list_->addColumn(QStringLiteral("Center"), 1440, platform::AlignCentre);
    list_->addColumn(QStringLiteral("Rechts"), 1440, platform::AlignRight);
    // The number is padded with zeros to three digits, so row 7 reads Links007, Center007 and
    // Rechts007.
    for (int i = 1; i <= 50; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QChar('0'));
        list_->addRow({QStringLiteral("Links") + n, QStringLiteral("Center") + n, QStringLiteral("Rechts") + n});
    }

    const auto button = [this](const char *name, const QString &caption, QRect geometry) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        return b;
    };
    test_ = button("Test", QStringLiteral("Test Question"), twips(this, 0, 5280, 1215, 495));
    print_ = button("TestPrint", QStringLiteral("Test Print"), twips(this, 1440, 5280, 1455, 495));
    end_ = button("Command1", QStringLiteral("&Einde"), twips(this, 3360, 5280, 1095, 495));

    connect(test_, &QPushButton::clicked, this, &TestWindow::testQuestion);
    connect(print_, &QPushButton::clicked, this, &TestWindow::testPrint);
    // "&Einde" does nothing.
}

void TestWindow::testPrint()
{
    ComPtr<_DLL_LV_Printer> printer = newListPrinter();
    Variant lv = ListViewObject::variant(*list_);
    // Both are -1: every row is printed, and the header again on each new page.
    std::int16_t all = -1;
    std::int16_t kop = -1;
    Variant result;
    printer->get_Druk(&lv, &all, &kop, &result);
}

void TestWindow::testQuestion()
{
    ComPtr<_DLL_Vraagje> question = newQuestion();
    QString title = QStringLiteral("Hoi");
    QString text = QStringLiteral("Klik");
    // Knop 4 gives the focus to the fifth of the six buttons, the one captioned "5".
    std::uint8_t knop = 4;
    Variant options = Variant::fromStrings({"1", "2", "3", "4", "5", "6"});
    std::uint8_t answer = 0;
    // The answer is the 0-based index, so pressing the button captioned "1" shows 0.
    if (SUCCEEDED(question->get_VraagGegevens(&title, &text, &knop, &options, &answer)))
        platform::MsgBox(QString::number(answer), platform::vbOKOnly, QStringLiteral("Testvraag"));
}

} // namespace quarnx

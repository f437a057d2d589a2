#pragma once
// The library's own test window "Test": a list of 50 sample rows, a button
// that prints it through DLL_LV_Printer and one that asks a sample question
// through DLL_Vraagje. Nothing in the programs shows it.

#include <QWidget>

class QPushButton;

namespace platform {
class ListView;
}

namespace quarnx {

class TestWindow final : public QWidget {
    Q_OBJECT

public:
    explicit TestWindow(QWidget *parent = nullptr);

    platform::ListView *listView() const { return list_; }
    QPushButton *testButton() const { return test_; }
    QPushButton *printButton() const { return print_; }
    QPushButton *endButton() const { return end_; }

private:
    void testQuestion();
    void testPrint();

    platform::ListView *list_ = nullptr;
    QPushButton *test_ = nullptr;
    QPushButton *print_ = nullptr;
    QPushButton *end_ = nullptr;
};

} // namespace quarnx

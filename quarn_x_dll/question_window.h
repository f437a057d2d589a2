#pragma once
// The question window Frm_Question and the question routine behind
// DLL_Vraagje.VraagGegevens.

#include "platform/com/com.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <cstdint>

class QLabel;
class QPushButton;

namespace quarnx {

// Window and design geometry, twips.
inline constexpr int kQuestionWindowWidth = 4680;
inline constexpr int kQuestionWindowHeight = 3195;
inline constexpr int kMaxQuestionOptions = 45; // from 46 on a button has no width

struct ButtonPlace {
    double left;
    double width;
};
// Where n buttons go, twips: width (W - 100) / n - 100, lefts 100 apart.
QList<ButtonPlace> questionButtonPlaces(int n);

class QuestionWindow final : public QDialog {
    Q_OBJECT

public:
    QuestionWindow();
    ~QuestionWindow() override;

    // One button per caption; an empty list leaves the design button alone.
    void setOptions(const QStringList &captions);
    // Title, question and the button that gets the focus (as the text of a
    // number; an index not below the number of buttons moves no focus).
    void setQuestion(const QString &title, const QString &question, int focusButton);

    QLabel *message() const { return msg_; }
    const QList<QPushButton *> &buttons() const { return optie_; }
    // Buttons laid out for this question (0 for an empty option list).
    int optionCount() const { return count_; }

signals:
    void answered(int index);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void focusDefaultButton();
    void fitFrame();
    QPushButton *makeButton(int index);

    QLabel *msg_ = nullptr;
    QList<QPushButton *> optie_;
    int count_ = 0;
    QString defaultButton_; // the number as text; empty until a question sets it
};

// The library-wide answer: the index of the last button pressed, 0 before.
std::uint8_t lastAnswer();

// VraagGegevens: builds the window for this call, shows it modally without
// an owner, and gives the index of the button pressed. Fails without
// showing a window when the options are not an array of scalars
// (DISP_E_TYPEMISMATCH), are more than kMaxQuestionOptions (E_INVALIDARG),
// when called off the window thread (RPC_E_WRONG_THREAD) or while another
// question is open (E_UNEXPECTED).
platform::com::HRESULT vraagGegevens(const QString &title, const QString &question, std::uint8_t focusButton,
                                     const platform::com::Variant &options, std::uint8_t *answer);

} // namespace quarnx

#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

// The pupil's sign-in to a class with a roster: 出席番号 and パスワード, asked the first time
// and by "ほかの人に代わる..."; the account keeps them (its own settings only), so the pupil
// signs in once. The password is typed masked and never shown again.
class frmSignIn : public QDialog {
    Q_OBJECT
public:
    frmSignIn(int classNumber, QWidget* parent = nullptr);

    QSpinBox* number() const { return number_; }
    QLineEdit* password() const { return password_; }

    // Keeps the sign-in; an empty password is refused with a word.
    void accept() override;

private:
    int classNumber_;
    QSpinBox* number_;
    QLineEdit* password_;
    QLabel* note_;
};
